#!/usr/bin/env bash
# The C that panelconv writes compiles without a warning as C and as C++,
# each half links against the other, and the arrays hold the binary form's
# bytes.
#   compile_check.sh SAMPLE_WRITER CC CXX [WRITER_ARGUMENT...]
# The writer is run as SAMPLE_WRITER WRITER_ARGUMENT... DIR.
set -euo pipefail
sample=$1
cc=$2
cxx=$3
writer_arguments=("${@:4}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$sample" "${writer_arguments[@]}" .

strict_c=(-Wall -Wextra -Werror -pedantic)
strict_cxx=(-Wall -Wextra -Werror -pedantic)
c99=(-std=c99 "${strict_c[@]}")
cxx17=(-std=c++17 "${strict_cxx[@]}")

for data in still anim; do
  "$cc" "${c99[@]}" -c "$data.c" -o "$data.c.o"
  "$cxx" "${cxx17[@]}" -x c++ -c "$data.c" -o "$data.cxx.o"
  # The header's declarations agree with the definitions, in either language
  # and in the later standards too.
  printf '#include "%s.h"\n#include "%s.c"\n' "$data" "$data" >"both-$data.c"
  for std in c89 c99 c11 c17; do "$cc" -std=$std "${strict_c[@]}" -pedantic-errors -fsyntax-only "both-$data.c"; done
  for std in c++98 c++17 c++20; do "$cxx" -std=$std "${strict_cxx[@]}" -fsyntax-only -x c++ "both-$data.c"; done
done
"$cc" "${c99[@]}" -I. -c "$here/main.c" -o main.c.o
# The program's use of the sizes as constants holds in C89 too.
"$cc" -std=c89 "${strict_c[@]}" -pedantic-errors -I. -fsyntax-only "$here/main.c"
"$cxx" "${cxx17[@]}" -I. -c "$here/main.cpp" -o main.cxx.o

# A C program on data compiled as C++, and a C++ program on data compiled as C.
"$cc" main.c.o still.cxx.o anim.cxx.o -o c-main
"$cxx" main.cxx.o still.c.o anim.c.o -o cxx-main

cat still.bin anim.bin >expected.bin
failures=0
for program in c-main cxx-main; do
  "./$program" "$program.bin" >"$program.txt"
  cmp "$program.bin" expected.bin || { echo "FAIL: $program: bytes differ from the binary form" >&2; failures=$((failures + 1)); }
  diff expected.txt "$program.txt" || { echo "FAIL: $program: sizes or delays differ" >&2; failures=$((failures + 1)); }
done
[ "$failures" = 0 ] && echo "C sources compile as C89 to C17 and C++98 to C++20, link across and hold the bytes"
exit "$failures"
