#!/usr/bin/env bash
# The options that place the picture, choose its levels and pick the form
# of the output, run as a process: their effect against references made
# without panelconv, the usage errors, batches in every format, --decode of
# what each format wrote, headers and the same-file checks.
#   options_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
C=$F/../codecs  # JPEG, GIF and WebP, and Pillow's decoding of each
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
ref() { /usr/bin/python3 "$here/reference.py" "$@"; }
scratch_folder

cp "$F/rgb24.bmp" s.bmp
cp "$F/rgb24.txt" s.txt
/usr/bin/python3 - <<'X' || fail "could not make the pictures"
import numpy as np
from PIL import Image
y, x = np.mgrid[0:67, 0:98]
# Alpha in every value across the picture, over colours of every level.
rgba = np.stack([(x * 13 + y) % 256, (y * 19 + x * 3) % 256, (x * y) % 256,
                 (x * 5 + y * 11) % 256], axis=2).astype(np.uint8)
Image.fromarray(rgba, "RGBA").save("alpha.png")
Image.fromarray(rgba[:40, :60], "RGBA").save("alpha-small.png")


def bitmap(pixels, name):
    """32 bits, bit fields with an alpha mask, in a V5 header: B G R A."""
    import struct
    h, w = pixels.shape[:2]
    rows = np.ascontiguousarray(pixels[::-1][..., [2, 1, 0, 3]]).tobytes()
    header = struct.pack("<IiiHHIIiiII", 124, w, h, 1, 32, 3, len(rows), 2835, 2835, 0, 0)
    header += struct.pack("<5I", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x73524742)  # sRGB
    header += bytes(48) + struct.pack("<4I", 4, 0, 0, 0)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)))
        f.write(header + rows)


bitmap(rgba, "alpha.bmp")
# Alpha zero everywhere, as most writers leave the fourth byte: opaque.
opaque = rgba.copy()
opaque[..., 3] = 0
bitmap(opaque, "zero-alpha.bmp")
Image.fromarray(rgba[..., :3], "RGB").save("colours.png")
X

# --- Each option against a reference made from the source alone.
# CASE|OPTIONS|SOURCE|CHECK (a reference.py command, DATA.bin last)
effect_cases=(
  "crop|--crop 20,10|$F/large.bmp|crop $F/large.bmp 20 10"
  "crop past the bottom right|--crop 150,100|$F/large.bmp|crop $F/large.bmp 150 100"
  "crop of a small picture|--crop=3,4|$F/small.bmp|crop $F/small.bmp 3 4"
  "round|--levels round|$F/rgb24.png|round $F/rgb24.png"
  "round of a bitmap|--crop 0,0 --levels round|$F/rgb24.bmp|round $F/rgb24.bmp"
  "alpha over a background|--background 204060 --levels round|alpha.png|over alpha.png 204060"
  "alpha and the background beside it|--levels=round --background=Maroon|alpha-small.png|over alpha-small.png 800000"
  "a bitmap's alpha over a background|--background 204060 --levels round|alpha.bmp|over alpha.bmp 204060"
  # Each format's alpha, against Pillow's decoding of the same file.
  "a GIF's transparency and the screen outside its frame|--background 204060 --levels round|$C/gif/frame-offset.gif|over $C/reference/frame-offset.gif.png 204060"
  "a GIF's transparent index|--background FFFFFF --levels round|$C/gif/transparent.gif|over $C/reference/transparent.gif.png FFFFFF"
  "a WebP's alpha|--background 204060 --levels round|$C/webp/lossless-alpha.webp|over $C/reference/lossless-alpha.webp.png 204060"
  "an animated WebP's first frame on its canvas|--background 00FF00 --levels round|$C/webp/animated-lossy-alpha-offset.webp|over $C/reference/animated-lossy-alpha-offset.webp.png 00FF00"
)
for row in "${effect_cases[@]}"; do
  IFS='|' read -r name options source check <<<"$row"
  # shellcheck disable=SC2086
  run 0 "$P" $options --format binary "$source" got.bin
  # shellcheck disable=SC2086
  ref $check got.bin >msg || fail "$name: $(cat msg)"
done

# Without a background alpha is ignored, as the window ignores it.
/usr/bin/python3 -c 'from PIL import Image; Image.open("alpha.png").convert("RGB").save("opaque.png")'
run 0 "$P" alpha.png with-alpha.txt
run 0 "$P" opaque.png without-alpha.txt
same with-alpha.txt without-alpha.txt "alpha without --background"
run 0 "$P" alpha.bmp bitmap-with-alpha.txt
same bitmap-with-alpha.txt without-alpha.txt "a bitmap's alpha without --background"
# A bitmap whose alpha is zero everywhere is opaque, over a background too.
run 0 "$P" --background 204060 --fill zero-alpha.bmp zero-alpha.txt
run 0 "$P" --background 204060 --fill colours.png colours.txt
same zero-alpha.txt colours.txt "a bitmap with alpha zero everywhere"

# One-pixel black and white stripes shrunk with --fill --levels round give
# level 11, as the linear-light average 0.735 does; averaging the stored
# values would give 7 or 8.
for size in "4000 3000 columns" "1000 700 columns" "333 529 rows"; do
  # shellcheck disable=SC2086
  ref stripes $size stripes.png
  run 0 "$P" --fill --levels round --format binary stripes.png stripes.bin
  ref level 11 stripes.bin >msg || fail "stripes $size: $(cat msg)"
done

# --- The defaults, given or not, are the window's bytes.
for fixture in rgb24.bmp pal8.bmp small.bmp large.bmp deep16.png; do
  run 0 "$P" --crop 0,0 --levels cut --format text "$F/$fixture" given.txt
  same given.txt "$F/${fixture%.*}.txt" "explicit defaults for $fixture"
done

# --- Usage errors: one line, exit 2, nothing written.
usage_cases=(
  "--fit --fill s.bmp|--fit and --fill exclude each other"
  "--crop 1,1 --stretch s.bmp|--crop and --stretch exclude each other"
  "--fill --crop 0,0 s.bmp|--fill and --crop exclude each other"
  "--fit --fit s.bmp|option --fit given more than once"
  "--crop 1,2 --crop=1,2 s.bmp|option --crop given more than once"
  "--crop -1,0 s.bmp|--crop \"-1,0\" is not a crop offset: give X,Y, two whole numbers from 0"
  "--crop 1 s.bmp|--crop \"1\" is not a crop offset: give X,Y, two whole numbers from 0"
  "--crop 1,2,3 s.bmp|--crop \"1,2,3\" is not a crop offset: give X,Y, two whole numbers from 0"
  "--crop +1,2 s.bmp|--crop \"+1,2\" is not a crop offset: give X,Y, two whole numbers from 0"
  "--crop 99999999999,0 s.bmp|--crop \"99999999999,0\" is not a crop offset: give X,Y, two whole numbers from 0"
  "s.bmp --crop|option --crop needs a value"
  "--fit=yes s.bmp|option --fit takes no value"
  "--background pink s.bmp|--background \"pink\" is not a colour: give #RRGGBB, RRGGBB or one of black, silver, gray, white, maroon, red, purple, fuchsia, green, lime, olive, yellow, navy, blue, teal, aqua"
  "--background #12345 s.bmp|--background \"#12345\" is not a colour: give #RRGGBB, RRGGBB or one of black, silver, gray, white, maroon, red, purple, fuchsia, green, lime, olive, yellow, navy, blue, teal, aqua"
  "--background red --background blue s.bmp|option --background given more than once"
  "--levels dither s.bmp|--levels takes cut, round, diffusion, ordered, blue-noise or best, not \"dither\""
  "--levels Round s.bmp|--levels takes cut, round, diffusion, ordered, blue-noise or best, not \"Round\""
  "--format png s.bmp|--format takes text, c or binary, not \"png\""
  "--format c --format c s.bmp|option --format given more than once"
  "--name logo s.bmp|--name applies to --format c only"
  "--format text --header s.bmp x.txt|--header applies to --format c only"
  "--format c --name 2logo s.bmp|--name 2logo starts with a digit"
  "--format c --name int s.bmp|--name int is a C or C++ keyword"
  "--format c --name= s.bmp|an empty name given as --name"
  "--format c --header s.bmp|--header writes STEM.h beside TARGET, which standard output has not"
  "--format c --header s.bmp -|--header writes STEM.h beside TARGET, which standard output has not"
  "--format c --header s.bmp /dev/stdout|--header writes STEM.h beside TARGET, which the stream /dev/stdout has not"
  "--format binary s.bmp --preview -|--preview - and the binary data would both go to standard output"
  "--format c s.bmp - --preview -|--preview - and the C source would both go to standard output"
  "--format c --name logo -o out s.bmp s.txt|--name names the array of a single source; in a batch each is named after its source"
  "--decode s.txt -o x.png --fill|--fill does not apply to --decode"
  "--decode s.txt -o x.png --background red|--background does not apply to --decode"
  "--levels best --decode s.txt -o x.png|--levels does not apply to --decode"
  "--decode s.txt -o x.png --format c|--format does not apply to --decode, which tells the format by content"
  "--decode s.txt -o x.png --name x|--name does not apply to --decode"
  "-j 0 -o out s.bmp|-j takes a whole number from 1 to 1024, not \"0\""
  "-j0 -o out s.bmp|-j takes a whole number from 1 to 1024, not \"0\""
  "--jobs=1025 -o out s.bmp|--jobs takes a whole number from 1 to 1024, not \"1025\""
  "--jobs +2 -o out s.bmp|--jobs takes a whole number from 1 to 1024, not \"+2\""
  "-j 99999999999999999999 -o out s.bmp|-j takes a whole number from 1 to 1024, not \"99999999999999999999\""
  "-j 2 -j 2 -o out s.bmp|option -j given more than once"
  "-j 2x -o out s.bmp|-j takes a whole number from 1 to 1024, not \"2x\""
)
for row in "${usage_cases[@]}"; do
  # shellcheck disable=SC2086
  run 2 "$P" ${row%%|*}
  stderr_is "panelconv: ${row#*|} (see panelconv --help)"
  [ ! -s out ] || fail "${row%%|*}: wrote standard output"
done
[ ! -e x.txt ] && [ ! -e x.png ] || fail "a refused run wrote a file"
# --- A crop wholly outside the picture is refused, naming the picture's
# size, and nothing is written; one that starts inside it is not.
size="50 x 40"  # small.bmp
# OFFSET|outside
crop_cases=("50,0|outside" "0,40|outside" "4000,0|outside" "49,39|")
for row in "${crop_cases[@]}"; do
  offset=${row%%|*}
  if [ -n "${row#*|}" ]; then
    run 1 "$P" --crop "$offset" "$F/small.bmp" crop.txt
    stderr_is "panelconv: $F/small.bmp: the crop offset $offset lies outside the picture, which is $size pixels: nothing of it would be on the panel"
    [ ! -e crop.txt ] || fail "--crop $offset outside the picture wrote its target"
    run 1 "$P" --frames --format c --crop "$offset" "$F/small.bmp" crop.c
    [ ! -e crop.c ] || fail "--frames --crop $offset outside the picture wrote its target"
  else
    run 0 "$P" --crop "$offset" "$F/small.bmp" crop.txt
  fi
done
# --- The command in a C source's comment, pasted into a POSIX shell, makes
# the same source: its # is quoted, no comment to the shell.
run 0 "$P" --format c --fit --background '#204060' --levels diffusion s.bmp quoted.c
command=$(sed -n '2{s/^   //;s/ \*\/$//;p}' quoted.c)
PATH="$(dirname "$P"):$PATH" sh -c "$command s.bmp again.c" 2>err || fail "the comment's command failed: $command: $(cat err)"
same again.c quoted.c "the source made by its comment's command"
# A value's control characters do not break the message's line.
run 2 "$P" --background $'re\nd' s.bmp
one_line_error
run 2 "$P" --levels $'\e[31mbest' s.bmp
one_line_error

# --- Every format, to a file and to standard output, says the same bytes.
run 0 "$P" --fill --levels diffusion s.bmp d.txt
run 0 "$P" --fill --levels diffusion --format binary s.bmp d.bin
run 0 "$P" --fill --levels diffusion --format binary s.bmp
same out d.bin "binary to standard output"
[ "$(wc -c <d.bin)" = 9849 ] || fail "binary data is $(wc -c <d.bin) bytes"
run 0 "$P" --fill --levels diffusion --format c s.bmp d.c
run 0 "$P" --fill --levels diffusion --format c - <s.bmp
[ "$(head -2 out)" = "/* Panel data of standard input
   panelconv --format c --fill --levels diffusion */" ] || fail "C of standard input: $(head -2 out)"
grep -q '^#define panel_WIDTH 98$' out || fail "standard input's array is not named panel"
[ "$(head -2 d.c)" = "/* Panel data of s.bmp
   panelconv --format c --fill --levels diffusion */" ] || fail "C comment: $(head -2 d.c)"
# Options spelt one way in the comment, whatever way they were typed.
run 0 "$P" --levels=diffusion --background=Red --stretch --format c --name Logo s.bmp spelt.c
[ "$(sed -n 2p spelt.c)" = "   panelconv --format c --stretch --background '#FF0000' --levels diffusion --name Logo */" ] ||
  fail "canonical options: $(sed -n 2p spelt.c)"
grep -q '^#define Logo_WIDTH 98$' spelt.c || fail "--name did not name the array"

# --- --decode reads each format back, to the same picture.
for data in d.txt d.bin d.c; do
  run 0 "$P" --decode "$data" -o "back-${data#*.}.png" --preview "back-${data#*.}-preview.png"
  stderr_empty
  run 0 "$P" "back-${data#*.}.png" again.txt
  same again.txt d.txt "--decode $data, converted again"
done
same back-bin.png back-txt.png
same back-c.png back-txt.png
same back-c-preview.png back-txt-preview.png
run 0 "$P" --decode - -o piped.png <d.bin
same piped.png back-txt.png "binary data from standard input"
cat d.c | "$P" --decode - -o piped.png 2>err || fail "a C source from a pipe: $(cat err)"
same piped.png back-txt.png "a C source from a pipe"
# The preview of the options' levels is the decoded data's preview.
run 0 "$P" --fill --levels diffusion s.bmp /dev/null --preview made-preview.png
same made-preview.png back-txt-preview.png "--preview of the chosen levels"
# An animation's first frame.
anim=$(dirname "$here")/../fuzz/seeds/panelformats/anim.c
run 0 "$P" --decode "$anim" -o frame.png
/usr/bin/python3 - "$anim" <<'X' >first.bin
import re, sys
source = open(sys.argv[1]).read()
first = source.split("_000[9849] = {\n", 1)[1].split("};\n", 1)[0]
sys.stdout.buffer.write(bytes(int(h, 16) for h in re.findall(r"0x([0-9A-F]{2}),", first)))
X
run 0 "$P" --format binary frame.png frame.bin
same frame.bin first.bin "the first frame of an animated C source"
# Refused strictly, naming the place.
sed '23s/const uint8_t/const int8_t/' d.c >edited.c
run 1 "$P" --decode edited.c -o never.png
stderr_is "panelconv: edited.c: line 23, column 51: expected 'u', found 'i'"
sed '$d' d.c >short.c
run 1 "$P" --decode short.c -o never.png
stderr_is "panelconv: short.c: line 103, column 1: the file ends early"
head -c 9000 d.bin >short.bin
run 1 "$P" --decode short.bin -o never.png
stderr_is 'panelconv: short.bin: byte offset 9000: not panel data: a text starts with "0x", a C source with "/*", and binary data is exactly 9849 bytes, where this is 9000'
head -c 9849 d.txt >cut.txt
run 1 "$P" --decode - -o never.png <cut.txt
stderr_is "panelconv: standard input: line 14, column 269: the text ends early"
[ ! -e never.png ] || fail "refused data wrote a picture"

# --- --header: STEM.h beside the target, and the two written together.
mkdir -p art build
cp s.bmp "art/My Logo.bmp"
run 0 "$P" --fill --format c --header "art/My Logo.bmp" build/logo.c
grep -q '^#define My_Logo_WIDTH 98$' build/logo.h || fail "the header does not declare My_Logo"
grep -q '^#ifndef PANELCONV_My_Logo_H$' build/logo.h || fail "the header has no include guard"
[ "$(sed -n 2p build/logo.h)" = "   panelconv --format c --fill --header */" ] || fail "header comment: $(sed -n 2p build/logo.h)"
run 0 "$P" --fill --format c --header "art/My Logo.bmp" build/noext
[ -e build/noext.h ] || fail "a target without extension got no STEM.h"
run 1 "$P" --format c --header s.bmp missing/logo.c
stderr_is "panelconv: missing/logo.c: No such file or directory"

# --- Batches: the extension follows the format; each source names its array.
mkdir batch-c batch-bin one
cp s.bmp art/first.bmp
cp "$F/large.bmp" art/second.bmp
run 0 "$P" -o batch-c --fit --background black --format c --header art/first.bmp art/second.bmp
[ "$(ls batch-c | tr '\n' ' ')" = "first.c first.h second.c second.h " ] || fail "C batch wrote: $(ls batch-c)"
run 0 "$P" --fit --background black --format c --header art/second.bmp second.c
same batch-c/second.c second.c "a batch's C source"
same batch-c/second.h second.h "a batch's header"
run 0 "$P" -o batch-bin --levels best --format binary art/first.bmp art/second.bmp
[ "$(ls batch-bin | tr '\n' ' ')" = "first.bin second.bin " ] || fail "binary batch wrote: $(ls batch-bin)"
run 0 "$P" --levels best --format binary art/first.bmp first.bin
same batch-bin/first.bin first.bin "a batch's binary data"
run 0 "$P" -o one --format c --name only art/first.bmp
grep -q '^#define only_WIDTH 98$' one/first.c || fail "--name with a single source in a batch"
mkdir batch-txt && run 0 "$P" -o batch-txt --levels round art/first.bmp
run 0 "$P" --levels round art/first.bmp first.txt
same batch-txt/first.txt first.txt "a batch's text"

# --- The header joins the same-file checks, before anything is written.
mkdir -p same/out
cp s.bmp same/pic.h
cp s.bmp same/out/x.h
ln same/pic.h same/linked.h
header_cases=(
  "--format c --header pic.h pic.c|--header pic.h is the same file as SOURCE pic.h"
  "--format c --header pic.h linked.c|--header linked.h is the same file as SOURCE pic.h"
  "--format c --header pic.h new.h|--header new.h is the same file as TARGET new.h"
  "--format c --header pic.h new.c --preview new.h|--preview new.h is the same file as --header new.h"
  "-o out --format c --header out/x.h|out/x.h, the header of out/x.h, is the same file as SOURCE out/x.h"
)
snapshot() {
  (cd same && find . -printf '%p %y %s %n %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}
before=$(snapshot)
for row in "${header_cases[@]}"; do
  (cd same && eval "\"\$P\" ${row%%|*}" >../out 2>../err)
  code=$?
  [ "$code" = 2 ] || fail "${row%%|*} exited $code, want 2"
  stderr_is "panelconv: ${row#*|} (see panelconv --help)"
done
[ "$(snapshot)" = "$before" ] || fail "a refused run changed the folder"

finish
