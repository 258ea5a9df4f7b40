#!/usr/bin/env bash
# Builds examples/make with make and runs its program, which writes the data
# of its two pictures: the bytes panelconv --format binary writes of them.
# Touching one picture, make's own plan (make -n) makes that picture's data
# again and only it; building for real leaves the other's files alone. The
# README's make rule is the Makefile's.
#   make_test.sh EXAMPLE_DIR PANELCONV C_COMPILER README
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$(realpath "$1")" "$work/src"
panelconv=$(realpath "$2")
cc=$3
readme=$(realpath "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work/src"
build() { LC_ALL=C make PANELCONV="$panelconv" CC="$cc" "$@"; }

# Each line of the README's make rule (the block under "In a firmware build").
rule=$(awk '/^## In a firmware build/ {on = 1} on && /^```make$/ {block = 1; next}
            block && /^```$/ {exit} block' "$readme")
[ -n "$rule" ] || fail "the README has no make rule under \"In a firmware build\""
while IFS= read -r line; do
  [ -z "$line" ] || grep -qxF -- "$line" Makefile || fail "the README's line '$line' is not in the Makefile"
done <<<"$rule"

build >"$work/log" 2>&1 || fail "make: $(cat "$work/log")"
./show >"$work/shown.bin" || fail "the program failed"
"$panelconv" --format binary art/icon.png "$work/icon.bin"
"$panelconv" --format binary art/logo.png "$work/logo.bin"
cat "$work/icon.bin" "$work/logo.bin" | cmp - "$work/shown.bin" ||
  fail "the program's data is not panelconv --format binary's"
[ "$(build -n)" = "make: 'show' is up to date." ] || fail "a make after a make has work: $(build -n)"

# Board flags on make's command line are added to the program's own.
make clean >/dev/null
build CFLAGS="-Os -DBOARD_FLAG" >"$work/log" 2>&1 || fail "make CFLAGS=-Os: $(cat "$work/log")"
grep -q -- "-Os -DBOARD_FLAG -std=c11 -Wall -Wextra" "$work/log" || fail "make CFLAGS=... dropped the flags: $(cat "$work/log")"
./show | cmp - "$work/shown.bin" || fail "built with make CFLAGS=..., the program's data differs"

for stem in logo icon; do
  other=$([ $stem = logo ] && echo icon || echo logo)
  sleep 0.01  # a newer time stamp than the last build's, even on coarse clocks
  touch "art/$stem.png"
  plan=$(build -n)
  runs=$(grep -F "$panelconv" <<<"$plan" || true)
  [ "$runs" = "$panelconv --format c --header art/$stem.png panel/$stem.c" ] ||
    fail "touching art/$stem.png, make runs panelconv as: $runs"
  compiles=$(grep -o -- ' -c -o [^ ]*' <<<"$plan" | sort | tr '\n' ' ')
  [ "$compiles" = " -c -o main.o  -c -o panel/$stem.o " ] ||
    fail "touching art/$stem.png, make compiles: $compiles"
  grep -q -- "-o show " <<<"$plan" || fail "touching art/$stem.png, make does not link: $plan"
  before=$(stat -c '%n %y' panel/$other.*)
  build >"$work/log" 2>&1 || fail "make after touching art/$stem.png: $(cat "$work/log")"
  [ "$(stat -c '%n %y' panel/$other.*)" = "$before" ] ||
    fail "touching art/$stem.png rewrote panel/$other.*"
  echo "touching art/$stem.png: $(tr '\n' ';' <<<"$plan")"
done
echo PASS
