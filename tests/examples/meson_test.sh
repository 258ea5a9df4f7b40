#!/usr/bin/env bash
# examples/meson built with Meson: find_program('panelconv', native: true)
# and a generator make each picture's C data; the program writes the bytes
# panelconv --format binary writes. With its cross file the same build makes
# Cortex-M0+ firmware, running the build machine's panelconv. The build
# folder's pkg-config entry names the built panelconv.
#   meson_test.sh EXAMPLE_DIR PANELCONV_BUILD_DIR C_COMPILER
set -euo pipefail
example=$(realpath "$1")
build=$(realpath "$2")
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v meson >/dev/null || { echo "SKIP: meson is not installed (./build.sh test installs it)"; exit 77; }

program=$(PKG_CONFIG_PATH="$build/lib/pkgconfig" pkg-config --variable=panelconv panelconv)
[ "$program" = "$build/cli/panelconv" ] || fail "the build folder's panelconv.pc names $program"
export PATH="$build/cli:$PATH"

CC="$cc" meson setup "$work/native" "$example" >"$work/log" 2>&1 || fail "meson setup: $(cat "$work/log")"
meson compile -C "$work/native" >>"$work/log" 2>&1 || fail "meson compile: $(cat "$work/log")"
"$work/native/show" >"$work/shown.bin" || fail "the program failed"
panelconv --format binary "$example/../make/art/icon.png" "$work/icon.bin"
panelconv --format binary "$example/../make/art/logo.png" "$work/logo.bin"
cat "$work/icon.bin" "$work/logo.bin" | cmp - "$work/shown.bin" ||
  fail "the program's data is not panelconv --format binary's"
echo "Meson $(meson --version): the program's data is panelconv's"

if command -v arm-none-eabi-gcc >/dev/null; then
  meson setup "$work/arm" "$example" --cross-file "$example/arm-none-eabi.ini" >"$work/log" 2>&1 ||
    fail "meson setup --cross-file: $(cat "$work/log")"
  meson compile -C "$work/arm" >>"$work/log" 2>&1 || fail "meson cross compile: $(cat "$work/log")"
  arm-none-eabi-nm "$work/arm/show" | grep -q ' R logo$' || fail "the Cortex-M0+ build has no logo in flash"
  echo "Meson cross build for a Cortex-M0+: links, logo in its read-only data"
else
  echo "SKIP: the cross build: arm-none-eabi-gcc is not installed"
fi
echo PASS
