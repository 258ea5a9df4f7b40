#!/usr/bin/env bash
# panelconv_add_panel_data() called wrongly stops the configuration with a
# message saying what is wrong; called rightly in a C++-only project, with
# an alias target and --name, it builds data that compiles as C++. A cross
# build for a 32-bit board whose packages come from its own root finds the
# package through panelconv_DIR.
#   usage_test.sh PANELCONV_BUILD_DIR PICTURE C_COMPILER CXX_COMPILER
set -euo pipefail
package=$(realpath "$1")/lib/cmake/panelconv
picture=$(realpath "$2")
cc=$3
cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
faults=0

# A project whose CMakeLists.txt ends in the lines on standard input, with
# the pictures logo.png, "My Logo.png", My-Logo.png and sub/logo.png; it
# finds the package at its top unless FIND=no.
project() {
  local dir=$work/$1
  mkdir -p "$dir/sub"
  local f
  for f in logo.png "My Logo.png" My-Logo.png sub/logo.png; do cp "$picture" "$dir/$f"; done
  echo 'int main(void) { return 0; }' >"$dir/main.c"
  { echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(usage ${2:-C})"
    [ "${FIND:-}" = no ] || echo "find_package(panelconv CONFIG REQUIRED)"
    cat
  } >"$dir/CMakeLists.txt"
}

# refused NAME MESSAGE: configuring the project on standard input fails
# with MESSAGE (a fixed string; CMake wraps no line of it here).
refused() {
  local name=$1 want=$2
  project "$name"
  local log=$work/$name.log
  if cmake -S "$work/$name" -B "$work/$name/build" -DCMAKE_C_COMPILER="$cc" \
           -Dpanelconv_DIR="$package" >"$log" 2>&1; then
    echo "FAIL: $name: configured"; faults=$((faults + 1)); return
  fi
  # CMake indents and wraps the message; compare it unwrapped.
  local said
  said=$(sed -n '/^CMake Error/,/^Call Stack/p' "$log" | sed 's/^  //' | tr '\n' ' ' | tr -s ' ')
  if [[ $said != *"$want"* ]]; then
    echo "FAIL: $name: wanted \"$want\" in: $said"; faults=$((faults + 1)); return
  fi
  echo "ok: $name: $want"
}

refused no-arguments 'no target given' <<'X'
panelconv_add_panel_data()
X
refused no-target 'no target given' <<'X'
panelconv_add_panel_data(SOURCES logo.png)
X
refused missing-target 'there is no target firmware' <<'X'
panelconv_add_panel_data(firmware SOURCES logo.png)
X
refused no-sources 'no SOURCES given' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t OPTIONS --fit)
X
refused empty-sources 'no pictures after SOURCES' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES OPTIONS --fit)
X
refused keyword-first 'unknown keyword "PICTURES"' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t PICTURES logo.png)
X
refused keyword-in-sources 'unknown keyword "OPTION" among SOURCES' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTION --fit)
X
refused keyword-in-options 'unknown keyword "SOURCE" among OPTIONS' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t OPTIONS --levels round SOURCE logo.png)
X
refused keyword-twice 'SOURCES given twice' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png SOURCES sub/logo.png)
X
refused missing-picture 'picture art/nothing.png not found' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES art/nothing.png)
X
refused same-name-one-call 'pictures logo.png and sub/logo.png both give the array name logo' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png sub/logo.png)
X
refused same-name-two-calls 'pictures sub/logo.png and logo.png both give the array name logo' <<'X'
add_executable(t main.c)
add_executable(u main.c)
panelconv_add_panel_data(t SOURCES sub/logo.png)
panelconv_add_panel_data(u SOURCES logo.png OPTIONS --fit)
X
refused same-name-by-the-rule 'pictures My Logo.png and My-Logo.png both give the array name My_Logo' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES "My Logo.png")
panelconv_add_panel_data(t SOURCES My-Logo.png OPTIONS --fill)
X
refused same-name-given 'pictures logo.png and My-Logo.png both give the array name logo' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png)
panelconv_add_panel_data(t SOURCES My-Logo.png OPTIONS --name logo)
X
refused frame-array-name 'pictures logo.png and logo_000.png would both define logo_000 in their C sources' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/logo_000.png)
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --frames)
panelconv_add_panel_data(t SOURCES logo_000.png)
X
refused frame-size-name 'pictures logo.png and logo_002_BYTES.png would both define logo_002_BYTES in their C sources' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/logo_002_BYTES.png)
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --frames --compress rle)
panelconv_add_panel_data(t SOURCES logo_002_BYTES.png)
X
refused frame-size-name-first 'pictures logo_002_BYTES.png and logo.png would both define logo_002_BYTES in their C sources' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/logo_002_BYTES.png)
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo_002_BYTES.png)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --compress=rle --frames)
X
refused frame-array-name-first 'pictures logo_001.png and logo.png would both define logo_001 in their C sources' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/logo_001.png)
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo_001.png)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --frames)
X
refused macro-name 'pictures logo.png and logo_WIDTH.png would both define logo_WIDTH in their C sources' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/logo_WIDTH.png)
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png logo_WIDTH.png)
X
refused library-guard 'pictures logo.png and PANELCONV_logo_H.png would both define PANELCONV_logo_H' <<'X'
file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/logo.png ${CMAKE_CURRENT_SOURCE_DIR}/PANELCONV_logo_H.png)
panelconv_add_panel_library(art SOURCES logo.png PANELCONV_logo_H.png)
X
refused name-for-two 'OPTIONS --name names one picture, and this call has 2' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png My-Logo.png OPTIONS --name splash)
X
refused name-keyword 'OPTIONS --name int is a C or C++ keyword' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --name=int)
X
refused name-without-value 'OPTIONS --name needs a value' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --fit --name)
X
refused own-format 'OPTIONS may not hold --format' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --format=binary)
X
refused own-decoder-source 'OPTIONS may not hold --decoder-source' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --decoder-source dir)
X
refused own-output 'OPTIONS may not hold -o' <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS -o out)
X
refused imported-target 'imp is an imported target' <<'X'
add_executable(imp IMPORTED)
panelconv_add_panel_data(imp SOURCES logo.png)
X
refused interface-target 'lib is a target of type INTERFACE_LIBRARY' <<'X'
add_library(lib INTERFACE)
panelconv_add_panel_data(lib SOURCES logo.png)
X
mkdir -p "$work/other-folder/app"
echo 'add_executable(t ../main.c)' >"$work/other-folder/app/CMakeLists.txt"
refused other-folder 'call panelconv_add_panel_data in the same CMakeLists.txt' <<'X'
add_subdirectory(app)
panelconv_add_panel_data(t SOURCES logo.png)
X
mkdir -p "$work/not-imported-here/found" "$work/not-imported-here/app"
echo 'find_package(panelconv CONFIG REQUIRED)' >"$work/not-imported-here/found/CMakeLists.txt"
cat >"$work/not-imported-here/app/CMakeLists.txt" <<'X'
add_executable(t ../main.c)
panelconv_add_panel_data(t SOURCES ../logo.png)
X
FIND=no refused not-imported-here 'panelconv::panelconv is not imported in this folder' <<'X'
add_subdirectory(found)
add_subdirectory(app)
X
[ "$faults" -eq 0 ] || fail "$faults of the calls above"

# Found in two sibling folders, the second finding it after the first: the
# names there follow the whole rule all the same.
project siblings <<'X'
add_subdirectory(a)
add_subdirectory(b)
X
for folder in a b; do
  mkdir -p "$work/siblings/$folder"
  echo 'find_package(panelconv CONFIG REQUIRED)' >"$work/siblings/$folder/CMakeLists.txt"
done
cp "$picture" "$work/siblings/b/int.png"
cat >>"$work/siblings/b/CMakeLists.txt" <<'X'
add_executable(t ../main.c)
panelconv_add_panel_data(t SOURCES int.png)
X
cmake -S "$work/siblings" -B "$work/siblings/build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -Dpanelconv_DIR="$package" >"$work/siblings.log" 2>&1 ||
  fail "sibling folders: $(cat "$work/siblings.log")"
grep -q 'b/panel_data/img_int\.c' "$work/siblings/build/build.ninja" ||
  fail "in the second sibling folder int.png is not named img_int"

# Rightly, in C++ alone: two pictures in one call through an alias, one
# more with its own name; the C sources compile as C++.
project cxx CXX <<'X'
set(CMAKE_CXX_STANDARD 17)
add_executable(t main.cpp)
add_executable(fw::t ALIAS t)
panelconv_add_panel_data(fw::t SOURCES logo.png "My Logo.png" OPTIONS --fit --levels round)
panelconv_add_panel_data(t SOURCES sub/logo.png OPTIONS --name=splash)
X
cat >"$work/cxx/main.cpp" <<'X'
#include <cstdio>
#include <iterator>
#include "My_Logo.h"
#include "logo.h"
#include "splash.h"
static_assert(std::size(logo) == 9849 && std::size(My_Logo) == 9849 && std::size(splash) == 9849);
int main() { std::printf("%d %d\n", logo_width, splash_height); }
X
cmake -S "$work/cxx" -B "$work/cxx/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
      -Dpanelconv_DIR="$package" >"$work/cxx.log" 2>&1 || fail "C++ project: $(cat "$work/cxx.log")"
cmake --build "$work/cxx/build" >"$work/cxx.log" 2>&1 || fail "C++ build: $(cat "$work/cxx.log")"
[ "$("$work/cxx/build/t")" = "98 67" ] || fail "the C++ program printed $("$work/cxx/build/t")"
grep -q '^   panelconv --format c --fit --levels round --header \*/$' "$work/cxx/build/panel_data/logo.c" ||
  fail "OPTIONS did not reach panelconv: $(head -2 "$work/cxx/build/panel_data/logo.c")"

# OPTIONS --compress rle: the arrays are the compressed data, sized by
# NAME_BYTES, which C sees at file scope; the method byte leads.
project compressed <<'X'
add_executable(t main.c)
panelconv_add_panel_data(t SOURCES logo.png OPTIONS --compress rle --align 4)
X
cat >"$work/compressed/main.c" <<'X'
#include <stdio.h>
#include "logo.h"
typedef char sized_by_its_macro[sizeof(logo) == logo_BYTES && logo_BYTES <= 9850 ? 1 : -1];
int main(void) { printf("%d %d\n", logo[0] <= 1, logo_width); return 0; }
X
cmake -S "$work/compressed" -B "$work/compressed/build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -Dpanelconv_DIR="$package" >"$work/compressed.log" 2>&1 ||
  fail "compressed project: $(cat "$work/compressed.log")"
cmake --build "$work/compressed/build" >"$work/compressed.log" 2>&1 ||
  fail "compressed build: $(cat "$work/compressed.log")"
[ "$("$work/compressed/build/t")" = "1 98" ] || fail "the compressed program printed $("$work/compressed/build/t")"
grep -q '^   panelconv --format c --header --align 4 --compress rle \*/$' \
  "$work/compressed/build/panel_data/logo.c" ||
  fail "OPTIONS --compress did not reach panelconv: $(head -2 "$work/compressed/build/panel_data/logo.c")"

mkdir "$work/cross"
cat >"$work/cross/toolchain.cmake" <<'X'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_FIND_ROOT_PATH /nonexistent/board-root)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
X
cat >"$work/cross/CMakeLists.txt" <<'X'
cmake_minimum_required(VERSION 3.25)
project(cross NONE)
set(CMAKE_SIZEOF_VOID_P 4)
find_package(panelconv 1 CONFIG REQUIRED)
X
cmake -S "$work/cross" -B "$work/cross/build" --toolchain "$work/cross/toolchain.cmake" \
      -Dpanelconv_DIR="$package" >"$work/cross.log" 2>&1 ||
  fail "a cross build does not take the package: $(cat "$work/cross.log")"
echo PASS
