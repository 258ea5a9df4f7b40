#!/usr/bin/env bash
# panelconv run as a process: outputs byte for byte, standard input and
# output, batches, decoding, messages and exit codes.
#   cli_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
scratch_folder

# Every fixture, to standard output and to a file, equals its reference text.
for fixture in rgb24.bmp pal8.bmp rle8.bmp rgb16.bmp small.bmp large.bmp rgb24.png deep16.png; do
  text=$F/${fixture%.*}.txt
  run 0 "$P" "$F/$fixture"
  same out "$text"
  stderr_empty
  run 0 "$P" "$F/$fixture" "conv-$fixture.txt"
  same "conv-$fixture.txt" "$text"
  [ ! -s out ] || fail "writing a file also wrote standard output"
done

# The format is told by the signature, not the name.
cp "$F/rgb24.png" misnamed.bmp
run 0 "$P" misnamed.bmp
same out "$F/rgb24.txt"

# JPEG (turned as its EXIF says), GIF and WebP, from a file and from a pipe:
# the same text as Pillow's decoding of each, as a PNG.
C=$F/../codecs
for source in jpeg/large-exif-6.jpg jpeg/cmyk.jpg gif/frame-offset.gif webp/lossy-alpha.webp \
              webp/animated-frame-offset.webp; do
  run 0 "$P" "$C/reference/$(basename "$source").png" want.txt
  run 0 "$P" "$C/$source" got.txt
  same got.txt want.txt "$source"
  stderr_empty
  cat "$C/$source" | "$P" - >piped.txt 2>err || fail "$source piped: $(cat err)"
  same piped.txt want.txt "$source piped"
done
cp "$C/jpeg/baseline-420.jpg" cut.jpg
truncate -s 700 cut.jpg
run 1 "$P" cut.jpg
stderr_is 'panelconv: cut.jpg: JPEG data cut short'

# Standard input, from a file and from a pipe; - as target.
run 0 "$P" - - <"$F/rle8.bmp"
same out "$F/rle8.txt"
cat "$F/deep16.png" | "$P" - >out 2>err || fail "pipe input failed: $(cat err)"
same out "$F/deep16.txt"

# A longer existing target ends at exactly the text's length.
head -c 100000 /dev/zero >long.txt
run 0 "$P" "$F/pal8.bmp" long.txt
same long.txt "$F/pal8.txt"

# The preview is a 392 x 335 PNG.
run 0 "$P" "$F/rgb24.bmp" /dev/null --preview preview.png
[ "$(head -c 8 preview.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "preview is not a PNG"
[ "$(od -An -tu1 -j16 -N8 preview.png | tr -s ' ')" = " 0 0 1 136 0 0 1 79" ] || fail "preview is not 392 x 335"

# Batch: every good source converted, the bad one reported, exit 1.
mkdir batch texts
cp "$F/rgb24.bmp" batch/one.bmp
cp "$F/pal8.bmp" batch/two.bmp
printf 'BM broken' >batch/bad.bmp
cp "$F/rgb24.png" batch/three.png
run 1 "$P" -o texts batch/one.bmp batch/bad.bmp batch/two.bmp batch/three.png
stderr_is 'panelconv: batch/bad.bmp: file header cut short'
same texts/one.txt "$F/rgb24.txt"
same texts/two.txt "$F/pal8.txt"
same texts/three.txt "$F/rgb24.txt"
[ ! -e texts/bad.txt ] || fail "a bad source left a target"
[ "$(ls -A texts | wc -l)" = 3 ] || fail "batch left other files: $(ls -A texts)"
run 0 "$P" --output=texts batch/one.bmp batch/two.bmp
stderr_empty

# However many at once (-j, one CPU by taskset, more threads than
# sources), a batch writes the same files and reports its failures in the
# order the sources were given.
for jobs in "-j 1" "-j2" "--jobs=3" "-j 1024" "taskset"; do
  rm -rf "texts-j" && mkdir texts-j
  if [ "$jobs" = taskset ]; then
    command -v taskset >/dev/null || continue
    run 1 taskset -c "$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')" \
      "$P" -o texts-j batch/one.bmp batch/bad.bmp batch/two.bmp batch/three.png
  else
    # shellcheck disable=SC2086
    run 1 "$P" $jobs -o texts-j batch/one.bmp batch/bad.bmp batch/two.bmp batch/three.png
  fi
  stderr_is 'panelconv: batch/bad.bmp: file header cut short'
  for t in one two three; do same "texts-j/$t.txt" "texts/$t.txt"; done
  [ "$(ls -A texts-j | wc -l)" = 3 ] || fail "$jobs: the batch left other files: $(ls -A texts-j)"
done

# Two sources that would write the same target: an error before anything.
mkdir clash clash/a clash/b
cp "$F/rgb24.bmp" clash/a/x.bmp
cp "$F/rgb24.png" clash/b/x.png
run 2 "$P" -o clash clash/a/x.bmp clash/b/x.png
stderr_is 'panelconv: clash/a/x.bmp and clash/b/x.png would both write clash/x.txt (see panelconv --help)'
[ ! -e clash/x.txt ] || fail "a clash wrote a target"
run 1 "$P" -o missing-dir batch/one.bmp
stderr_is 'panelconv: missing-dir: No such file or directory'

# Decoding: back to a picture that converts to the same text.
for picture in back.png back.bmp; do
  run 0 "$P" --decode "$F/rgb16.txt" -o "$picture"
  run 0 "$P" "$picture"
  same out "$F/rgb16.txt"
done
# To standard output and other streams a PNG, as --preview - writes it.
for out in - /dev/stdout; do
  run 0 "$P" --decode "$F/rgb16.txt" -o "$out"
  same out back.png "--decode -o $out"
done
run 0 "$P" --decode - --preview decoded-preview.png <"$F/rgb24.txt"
run 0 "$P" "$F/rgb24.bmp" /dev/null --preview converted-preview.png
same decoded-preview.png converted-preview.png

# A malformed text is refused with its line and column; nothing is written.
sed '2s/^0x../0xg1/' "$F/rgb24.txt" >bad.txt
run 1 "$P" --decode bad.txt -o never.png
stderr_is "panelconv: bad.txt: line 2, column 3: expected a digit 0-9 or A-F, found 'g'"
[ ! -e never.png ] || fail "a malformed text wrote a picture"
tr -d '\r' <"$F/rgb24.txt" >unix.txt
run 1 "$P" --decode unix.txt -o never.png
stderr_is "panelconv: unix.txt: line 1, column 736: expected a carriage return, found a line feed"

# Failures name the file and the reason, in one line, exit 1.
run 1 "$P" missing.bmp
stderr_is 'panelconv: missing.bmp: No such file or directory'
printf 'hello' >text.bmp
run 1 "$P" text.bmp
stderr_is 'panelconv: text.bmp: not a bitmap, GIF, JPEG, PNG or WebP file'
: >empty.bmp
run 1 "$P" empty.bmp
stderr_is 'panelconv: empty.bmp: empty file, not a picture'
mkdir folder-target
run 1 "$P" "$F/rgb24.bmp" folder-target
stderr_is 'panelconv: folder-target: Is a directory'

# Usage errors: one line, exit 2.
for args in "" "--bogus x.bmp" "a b c" "--decode x.txt" "--decode x.txt -o x.gif" \
            "-o texts --preview p.png x.bmp" "-o texts -" "--preview" "--help=yes"; do
  # shellcheck disable=SC2086
  run 2 "$P" $args
  one_line_error
done

run 0 "$P" --help
grep -q '^Usage: panelconv' out || fail "--help shows no usage"
grep -q 'Exit status: 0 success, 1 a source or target failed, 2 bad usage.' out || fail "--help shows no exit codes"
grep -q '^Examples:' out || fail "--help shows no example"
stderr_empty
run 0 "$P" --version
grep -qx 'panelconv [0-9]*\.[0-9]*\.[0-9]*' out || fail "--version prints '$(cat out)'"

finish
