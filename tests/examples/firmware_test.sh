#!/usr/bin/env bash
# Configures, builds and runs examples/firmware against a panelconv build
# folder's CMake package, with Ninja and with Makefiles; its program checks
# every byte of its panel data against panelconv --format binary, and shows
# the animation's frames for their delays as Pillow reads them. The README's
# CMake lines are the example's.
#   firmware_test.sh EXAMPLE_DIR PANELCONV_BUILD_DIR C_COMPILER README
set -euo pipefail
example=$(realpath "$1")
package=$(realpath "$2")/lib/cmake/panelconv
cc=$3
readme=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

lines=$(awk '/^## In a firmware build/ {on = 1} on && /^```cmake$/ {block = 1; next}
             block && /^```$/ {exit} block' "$readme")
[ -n "$lines" ] || fail "the README has no CMake lines under \"In a firmware build\""
while IFS= read -r line; do
  [ -z "$line" ] || grep -qxF -- "$line" "$example/CMakeLists.txt" ||
    fail "the README's line '$line' is not in $example/CMakeLists.txt"
done <<<"$lines"

# The spinner's frames and their delays as Pillow reads the GIF: the logo,
# the status screen (row by row) and each frame shown, and waits of the delays' sum.
read -r frames delays < <(/usr/bin/python3 -c '
import sys
from PIL import Image
gif = Image.open(sys.argv[1])
durations = []
for i in range(gif.n_frames):
    gif.seek(i)
    durations.append(gif.info["duration"])
print(gif.n_frames, sum(durations))' "$example/art/spinner.gif")
want="spinner: $frames frames
panel: $((frames + 2)) frames shown, $delays ms of waits, 0 differ from panelconv --format binary"

for generator in Ninja "Unix Makefiles"; do
  build="$work/build-${generator// /-}"
  cmake -S "$example" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
        -Dpanelconv_DIR="$package" >"$work/configure.log" 2>&1 ||
    fail "configuring with $generator: $(cat "$work/configure.log")"
  cmake --build "$build" -j2 >"$work/build.log" 2>&1 ||
    fail "building with $generator: $(cat "$work/build.log")"
  for name in logo spinner; do
    for file in "panel_data/$name.c" "panel_data/$name.h"; do
      [ -s "$build/$file" ] || fail "$generator: the build made no $file"
    done
  done
  out=$("$build/firmware") || fail "$generator: the program failed: $out"
  echo "$generator: $out"
  [ "$out" = "$want" ] || fail "$generator: the program printed
$out
instead of
$want"
done

# The check has teeth: one reference byte changed is found and named.
reference=$(ls "$work/build-Ninja/expected/"*.bin | head -1)
printf '\x5A' | dd of="$reference" bs=1 seek=4000 conv=notrunc status=none
if said=$("$work/build-Ninja/firmware" 2>&1); then fail "a changed reference passes: $said"; fi
[[ $said == *"$reference): byte 4000 is 0x"*", the reference has 0x5A"* ]] ||
  fail "a changed reference is reported as: $said"

# Relative to the example's folder; CMAKE_PREFIX_PATH finds the package as well.
build="$work/build-prefix"
cmake -S "$example" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$(dirname "$(dirname "$(dirname "$package")")")" >"$work/configure.log" 2>&1 ||
  fail "configuring with CMAKE_PREFIX_PATH: $(cat "$work/configure.log")"
echo PASS
