#!/usr/bin/env bash
# The CMake package on the oldest CMake it is for (3.22, Ubuntu 22.04's) and
# on the build's own: two boards link one library of a picture
# (panelconv_add_panel_library), each adds data of its own
# (panelconv_add_panel_data), and every firmware option passes through
# OPTIONS; each program's bytes are panelconv --format binary's.
#   old_cmake_test.sh PANELCONV_BUILD_DIR PICTURE ANIMATION CMAKE_3_22_TAR C_COMPILER
# Without the tar (a clone without ../shared/tools beside it) the 3.22 half
# is skipped, saying so.
set -euo pipefail
build=$(realpath "$1")
picture=$(realpath "$2")
animation=$(realpath "$3")
tar=$4
cc=$5
P=$build/cli/panelconv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

project=$work/boards
mkdir -p "$project"
cp "$picture" "$project/logo.bmp"
cp "$animation" "$project/spin.gif"
cp "$animation" "$project/wheel.gif"
cat >"$project/CMakeLists.txt" <<'X'
cmake_minimum_required(VERSION 3.22)
project(boards C)
find_package(panelconv 1 CONFIG REQUIRED)
# One picture for both boards, on 4-byte boundaries.
panelconv_add_panel_library(art SOURCES logo.bmp OPTIONS --align 4 --progmem)
add_executable(board_a a.c)
add_executable(board_b b.c)
target_link_libraries(board_a PRIVATE art)
target_link_libraries(board_b PRIVATE art)
panelconv_add_panel_data(board_a SOURCES spin.gif OPTIONS --frames --frames-layout grid)
panelconv_add_panel_data(board_a SOURCES wheel.gif OPTIONS --frames)
panelconv_add_panel_data(board_b SOURCES logo.bmp OPTIONS --static --name splash)
X
cat >"$project/a.c" <<'X'
#include <stdint.h>
#include <stdio.h>
#include "logo.h"
#include "spin.h"
#include "wheel.h"
int main(int argc, char **argv) {
  FILE *out = fopen(argv[argc - 1], "wb");
  unsigned i;
  if (!out || (uintptr_t)logo % 4 != 0) return 1;
  fwrite(logo, 1, logo_BYTES, out);
  fwrite(spin, 1, sizeof spin, out);
  for (i = 0; i < wheel_FRAMES; ++i) fwrite(wheel[i], 1, wheel_BYTES, out);
  return fclose(out) != 0;
}
X
cat >"$project/b.c" <<'X'
#include <stdio.h>
#include "logo.h"
#include "splash.c"
int main(int argc, char **argv) {
  FILE *out = fopen(argv[argc - 1], "wb");
  if (!out) return 1;
  fwrite(logo, 1, sizeof logo, out);
  fwrite(splash, 1, splash_BYTES, out);
  return fclose(out) != 0;
}
X
"$P" --format binary "$picture" "$work/logo.bin"
"$P" --frames --frames-layout one --format binary "$animation" "$work/frames.bin"
cat "$work/logo.bin" "$work/frames.bin" "$work/frames.bin" >"$work/want_a.bin"
cat "$work/logo.bin" "$work/logo.bin" >"$work/want_b.bin"

# build CMAKE NAME: configures, builds and runs both boards with CMAKE.
build_with() {
  local cmake=$1 name=$2 dir=$work/build-$2
  if ! "$cmake" -S "$project" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" \
         -Dpanelconv_DIR="$build/lib/cmake/panelconv" >"$dir.log" 2>&1; then
    fail "$name: configuring: $(tail -20 "$dir.log")"
    return
  fi
  "$cmake" --build "$dir" >>"$dir.log" 2>&1 || { fail "$name: building: $(tail -20 "$dir.log")"; return; }
  "$dir/board_a" "$dir/a.bin" || fail "$name: board_a failed (an array off its 4-byte boundary?)"
  "$dir/board_b" "$dir/b.bin" || fail "$name: board_b failed"
  cmp -s "$dir/a.bin" "$work/want_a.bin" || fail "$name: board_a's bytes are not panelconv's"
  cmp -s "$dir/b.bin" "$work/want_b.bin" || fail "$name: board_b's bytes are not panelconv's"
  grep -q -- '--progmem --align 4' "$dir/panel_data/art/logo.c" &&
    grep -q -- '--static' "$dir/panel_data/splash.c" &&
    grep -q -- '--frames-layout grid' "$dir/panel_data/spin.c" ||
    fail "$name: OPTIONS did not reach panelconv"
  echo "$name ($("$cmake" --version | head -1)): two boards built, their bytes panelconv's"
}

build_with cmake "CMake $(cmake --version | head -1 | awk '{print $3}')"
if [ -f "$tar" ]; then
  tar -xJf "$tar" -C "$work"
  build_with "$work/cmake-3.22.1/bin/cmake" "CMake 3.22.1"
else
  echo "SKIP: CMake 3.22.1 not tested: no $tar (../shared/tools/ beside the project holds it)"
fi
[ "$failures" = 0 ] && echo PASS
exit "$failures"
