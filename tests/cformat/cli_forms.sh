#!/usr/bin/env bash
# The command line's options for firmware: --progmem, --align, --static and
# --frames-layout are refused where they do not apply, recorded in the
# comment, read back by --decode, and --frames-layout one writes what the
# files of every frame hold, in order, with their delays.
#   cli_forms.sh PANELCONV PICTURE ANIMATION
set -euo pipefail
P=$1
picture=$2
animation=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Usage errors: exit status 2 and the reason.
while IFS='|' read -r args message; do
  read -ra argv <<<"$args"
  status=0
  "$P" "${argv[@]}" >/dev/null 2>err || status=$?
  [ "$status" = 2 ] || fail "$args: exit status $status, want 2"
  grep -qF "panelconv: $message" err || fail "$args: said '$(cat err)', want '$message'"
done <<X
--progmem $picture out.txt|--progmem applies to --format c only
--align 4 --format binary $picture out.bin|--align applies to --format c only
--static $picture out.txt|--static applies to --format c only
--static --header --format c $picture out.c|--static writes one file to be #included whole, which has no --header
--align 3 --format c $picture out.c|--align takes a power of two from 1 to 64, not "3"
--align 128 --format c $picture out.c|--align takes a power of two from 1 to 64, not "128"
--align 04 --format c $picture out.c|--align takes a power of two from 1 to 64, not "04"
--align --format c $picture out.c|--align takes a power of two from 1 to 64, not "--format"
--frames-layout one $picture out.txt|--frames-layout applies to --frames only
--frames --frames-layout one --format c $animation out.c|--frames-layout with --format c takes arrays or grid, not "one"
--frames --frames-layout grid $animation out.txt|--frames-layout with --format text takes files or one, not "grid"
--progmem --progmem --format c $picture out.c|option --progmem given more than once
--compress rle $picture out.txt|--compress applies to --format c and binary only
--frames --compress rle --format c --frames-layout grid $animation out.c|--compress gives every frame its own size, which --frames-layout grid cannot hold; use --frames-layout arrays
--compress lz4 --format binary $picture out.bin|--compress takes rle, not "lz4"
X
[ ! -e out.c ] && [ ! -e out.txt ] || fail "a refused command wrote a file"

# The comment names each option, one spelling, in a fixed order; the files
# read back as the bytes of the picture.
"$P" --format binary "$picture" want.bin
while IFS='|' read -r args comment; do
  read -ra argv <<<"$args"
  "$P" "${argv[@]}" --format c "$picture" form.c || { fail "$args: refused"; continue; }
  [ "$(sed -n 2p form.c)" = "   panelconv --format c$comment */" ] ||
    fail "$args: the comment is '$(sed -n 2p form.c)'"
  "$P" --decode form.c -o back.png && "$P" --format binary back.png back.bin &&
    cmp -s back.bin want.bin || fail "$args: --decode does not give the picture's bytes back"
  # Made again from the picture read back, the source is the same byte for
  # byte below its first line, which names the picture's file.
  stem=$(basename "${picture%.*}")
  mkdir -p again && cp back.png "again/$stem.png"
  "$P" "${argv[@]}" --format c "again/$stem.png" again.c &&
    cmp -s <(tail -n +2 form.c) <(tail -n +2 again.c) || fail "$args: not the same source again"
done <<X
--progmem| --progmem
--align=16| --align 16
--static --align 1| --align 1 --static
--align 64 --progmem| --progmem --align 64
--compress rle| --compress rle
--compress=rle --progmem --align 4| --progmem --align 4 --compress rle
--static --compress rle| --static --compress rle
X
"$P" --format c --static "$picture" static.c
grep -q '^static PANELCONV_DATA_ATTRIBUTE' static.c || fail "--static does not make the arrays static"

# An animation: the C layouts, and text and binary frames in one file.
"$P" --frames --format c --frames-layout grid --name anim "$animation" grid.c
grep -q 'PANELCONV_DATA_SPACE anim\[3\]\[9849\] = {$' grid.c || fail "--frames-layout grid: no grid"
grep -q -- '--frames --frames-layout grid \*/$' grid.c || fail "the comment misses the grid"
"$P" --frames --format c --name anim "$animation" arrays.c
grep -q 'PANELCONV_DATA_SPACE \*const PANELCONV_DATA_SPACE anim\[3\] = {$' arrays.c ||
  fail "arrays: no table of the frames"
"$P" --frames --format c --compress rle --name anim "$animation" packed.c
grep -q '^#define anim_002_BYTES [0-9]*$' packed.c && grep -q '^const uint16_t anim_frame_bytes\[3\] = {$' packed.c ||
  fail "compressed arrays: no NAME_nnn_BYTES or NAME_frame_bytes"
for form in grid arrays packed; do
  "$P" --decode "$form.c" -o "$form.png" || fail "--decode $form.c"
done
for format in text binary; do
  ext=$([ $format = text ] && echo txt || echo bin)
  mkdir -p "$format"
  "$P" --frames --format $format "$animation" "$format/anim.$ext"
  "$P" --frames --format $format --frames-layout one "$animation" "$format/all.$ext"
  cat "$format"/anim-00?."$ext" | cmp -s - "$format/all.$ext" ||
    fail "--frames-layout one ($format) is not the frames' files in order"
  [ "$(cat "$format/all.delays")" = "$(printf '0\n655350\n10')" ] ||
    fail "$format/all.delays holds '$(cat "$format/all.delays")'"
  [ ! -e "$format/all-000.$ext" ] || fail "--frames-layout one also wrote a file a frame"
done
# In a batch: DIR/NAME.EXT and DIR/NAME.delays; the delays' file is checked
# against the sources like any output.
mkdir batch
cp "$animation" batch/anim.gif
"$P" -o batch --frames --format binary --frames-layout one batch/anim.gif
cmp -s batch/anim.bin binary/all.bin || fail "a batch's --frames-layout one differs"
cp "$animation" anim.delays
status=0
"$P" --frames --format binary --frames-layout one anim.delays anim.bin 2>err || status=$?
[ "$status" = 2 ] || fail "STEM.delays over the source: exit status $status, want 2"

# In a batch, two C sources that would define one identifier or macro are
# refused before anything is written, naming both sources.
mkdir -p clash/out
cp "$picture" clash/My.Logo.bmp
cp "$picture" clash/My-Logo.bmp
cp "$animation" clash/anim.gif
cp "$picture" clash/anim_002.bmp
cp "$picture" clash/anim_WIDTH.bmp
cp "$picture" clash/PANELCONV_anim_H.bmp
cp "$picture" clash/anim_001_BYTES.bmp
while IFS='|' read -r args message; do
  read -ra argv <<<"$args"
  status=0
  (cd clash && "$P" -o out --format c "${argv[@]}") 2>err >/dev/null || status=$?
  [ "$status" = 2 ] || fail "clash $args: exit status $status, want 2"
  grep -qF "panelconv: $message" err || fail "clash $args: said '$(cat err)', want '$message'"
done <<X
My.Logo.bmp My-Logo.bmp|My.Logo.bmp and My-Logo.bmp would both define My_Logo in their C sources
--frames anim.gif anim_002.bmp|anim.gif and anim_002.bmp would both define anim_002 in their C sources
anim.gif anim_WIDTH.bmp|anim.gif and anim_WIDTH.bmp would both define anim_WIDTH in their C sources
--header anim.gif PANELCONV_anim_H.bmp|anim.gif and PANELCONV_anim_H.bmp would both define PANELCONV_anim_H in their C sources
--frames --compress rle anim.gif anim_001_BYTES.bmp|anim.gif and anim_001_BYTES.bmp would both define anim_001_BYTES in their C sources
X
[ -z "$(ls clash/out)" ] || fail "a refused batch wrote $(ls clash/out)"
# The grid has no frame arrays, so anim_002 is free.
(cd clash && "$P" -o out --format c --frames --frames-layout grid anim.gif anim_002.bmp) ||
  fail "the grid's anim and a still anim_002 refused"
# Raw frames have no NAME_NNN_BYTES of their own.
mkdir clash/raw
(cd clash && "$P" -o raw --format c --frames anim.gif anim_001_BYTES.bmp) ||
  fail "raw frames' anim and a still anim_001_BYTES refused"

[ "$failures" = 0 ] && echo PASS
exit "$failures"
