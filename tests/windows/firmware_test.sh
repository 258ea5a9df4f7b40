#!/usr/bin/env bash
# The CMake package of the Windows build in a Windows firmware build:
# examples/firmware configured with the mingw-w64 toolchain file and
# panelconv.exe (run by wine, as the package arranges off Windows) making
# its pictures C data; the program, built for Windows, runs under wine and
# checks every byte against panelconv.exe --format binary. Its C data must
# be the bytes the Linux build's package makes for the same example.
#   firmware_test.sh SOURCE_DIR LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
src=$(realpath "$1")
linux=$(realpath "$2")
windows=$(realpath "$3")
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wineboot -i >/dev/null 2>&1 || true

cmake -S "$src/examples/firmware" -B "$work/windows" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
      -Dpanelconv_DIR="$windows/lib/cmake/panelconv" >"$work/log" 2>&1 ||
  fail "configuring for Windows: $(cat "$work/log")"
cmake --build "$work/windows" >"$work/log" 2>&1 || fail "building for Windows: $(cat "$work/log")"
cmake -S "$src/examples/firmware" -B "$work/linux" -G Ninja \
      -Dpanelconv_DIR="$linux/lib/cmake/panelconv" >"$work/log" 2>&1 ||
  fail "configuring for Linux: $(cat "$work/log")"
cmake --build "$work/linux" >"$work/log" 2>&1 || fail "building for Linux: $(cat "$work/log")"

for file in logo.c logo.h spinner.c spinner.h; do
  cmp "$work/windows/panel_data/$file" "$work/linux/panel_data/$file" ||
    fail "panelconv.exe made another $file than the Linux panelconv"
done
# A C program of its own writes text: CR LF on Windows.
windows_out=$(cd "$work/windows" && wine ./firmware.exe | tr -d '\r') ||
  fail "firmware.exe failed: $windows_out"
linux_out=$("$work/linux/firmware") || fail "the Linux firmware failed: $linux_out"
echo "firmware.exe under wine: $windows_out"
[ "$windows_out" = "$linux_out" ] || fail "firmware.exe says
$windows_out
where the Linux build says
$linux_out"
echo PASS
