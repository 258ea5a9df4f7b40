#!/usr/bin/env bash
# panelconv as a part of a firmware's build: through FetchContent (built,
# run, installed) and add_subdirectory (configured) it gives
# panelconv::panelconv, panelconv_add_panel_data and
# panelconv_add_panel_library, installs nothing of itself into the parent's
# prefix and writes no CPack files; in a cross build it refuses, pointing to
# the host build, which examples/cross shows built with Debian's
# arm-none-eabi-gcc.
#   subproject_test.sh SOURCE_DIR PANELCONV_BUILD_DIR PICTURE C_COMPILER
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
picture=$(realpath "$3")
cc=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# parent DIR HOW: a firmware project taking panelconv in by HOW.
parent() {
  mkdir -p "$1"
  cp "$picture" "$1/logo.bmp"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(firmware C)"
    echo "$2"
    cat <<'X'
add_executable(fw main.c)
panelconv_add_panel_data(fw SOURCES logo.bmp OPTIONS --align 4 --name own)
panelconv_add_panel_library(art SOURCES logo.bmp)
target_link_libraries(fw PRIVATE art)
install(TARGETS fw DESTINATION bin)
if(NOT TARGET panelconv::panelconv)
  message(FATAL_ERROR "no panelconv::panelconv")
endif()
X
  } >"$1/CMakeLists.txt"
  cat >"$1/main.c" <<'X'
#include "logo.h"
#include "own.h"
int main(void) { return logo[100] == own[100] && own_BYTES == logo_BYTES ? 0 : 1; }
X
}

fetch="include(FetchContent)
FetchContent_Declare(panelconv SOURCE_DIR [==[$source_dir]==])
FetchContent_MakeAvailable(panelconv)"
parent "$work/fetch" "$fetch"
if cmake -S "$work/fetch" -B "$work/fetch/build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
     >"$work/fetch.log" 2>&1 &&
   cmake --build "$work/fetch/build" >>"$work/fetch.log" 2>&1; then
  "$work/fetch/build/fw" || fail "FetchContent: the firmware's two copies of the picture differ"
  DESTDIR="$work/root" cmake --install "$work/fetch/build" --prefix /usr >>"$work/fetch.log" 2>&1 ||
    fail "FetchContent: installing"
  installed=$(cd "$work/root" && find . -type f | sort | tr '\n' ' ')
  [ "$installed" = "./usr/bin/fw " ] || fail "FetchContent: installed $installed, want only ./usr/bin/fw"
  ls "$work/fetch/build"/CPack* >/dev/null 2>&1 && fail "FetchContent: CPack files in the parent's build folder"
  echo "FetchContent: built, its data made by the subproject's panelconv, installed only $installed"
else
  fail "FetchContent: $(tail -30 "$work/fetch.log")"
fi

parent "$work/subdir" "add_subdirectory([==[$source_dir]==] panelconv)"
cmake -S "$work/subdir" -B "$work/subdir/build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  >"$work/subdir.log" 2>&1 || fail "add_subdirectory: $(tail -30 "$work/subdir.log")"
grep -q 'panelconv.*--align 4 --name own --header' "$work/subdir/build/build.ninja" ||
  fail "add_subdirectory: the data is not made by the subproject's panelconv"
if grep -rl 'panelconv\.1\|panelconvConfig' "$work/subdir/build" --include=cmake_install.cmake | grep -q .; then
  fail "add_subdirectory: panelconv's files are in the parent's install"
fi
echo "add_subdirectory: configured, nothing of panelconv in the install"

if command -v arm-none-eabi-gcc >/dev/null; then
  toolchain=$source_dir/examples/cross/arm-none-eabi.cmake
  # A subproject of a cross build would be compiled for the board.
  parent "$work/crossed" "$fetch"
  if cmake -S "$work/crossed" -B "$work/crossed/build" -G Ninja \
       -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$work/crossed.log" 2>&1; then
    fail "a cross build's subproject configured"
  else
    grep -q "panelconv runs on the build machine" "$work/crossed.log" ||
      fail "a cross build's subproject refused without saying why: $(tail -20 "$work/crossed.log")"
  fi
  # The way it takes instead: the host's panelconv through panelconv_DIR.
  if cmake -S "$source_dir/examples/cross" -B "$work/cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
       -Dpanelconv_DIR="$build/lib/cmake/panelconv" >"$work/cross.log" 2>&1 &&
     cmake --build "$work/cross" >>"$work/cross.log" 2>&1; then
    address=$(arm-none-eabi-nm "$work/cross/board" | awk '$3 == "logo" {print $1}')
    [ -n "$address" ] && [ $((16#$address % 4)) = 0 ] || fail "examples/cross: logo at 0x$address"
    echo "examples/cross: the Cortex-M0+ build ran the host's panelconv; logo at 0x$address"
  else
    fail "examples/cross: $(tail -30 "$work/cross.log")"
  fi
else
  echo "SKIP: the cross build's checks: arm-none-eabi-gcc is not installed"
fi
[ "$failures" = 0 ] && echo PASS
exit "$failures"
