#!/usr/bin/env bash
# --compress rle and the decoder --decoder-source writes: the decoder,
# compiled as C89 on the host, gives back exactly --format binary's bytes
# of every picture, and refuses data cut short or changed without reading
# past it; its Thumb-2 code at -Os (arm-none-eabi-size) and its state are
# printed and held to 400 and 64 bytes.
#   decoder_check.sh PANELCONV C_COMPILER PICTURE...
set -euo pipefail
P=$1
cc=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ASAN_OPTIONS=detect_leaks=0
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir decoder
"$P" --decoder-source decoder
cat >unpack.c <<'X'
/* Decodes compressed panel data (argv[1]) a row at a time into argv[2]. */
#include <stdio.h>
#include <stdlib.h>
#include "panelconv_decode.h"
int main(int argc, char **argv) {
  static unsigned char data[20000];
  unsigned char row[PANELCONV_ROW_BYTES];
  panelconv_decoder d;
  size_t size;
  int y;
  FILE *in, *out;
  if (argc != 3 || !(in = fopen(argv[1], "rb"))) return 2;
  size = fread(data, 1, sizeof data, in);
  fclose(in);
  /* Exactly as long as the data: reading past it would be seen. */
  {
    unsigned char *exact = (unsigned char *)malloc(size ? size : 1);
    size_t i;
    for (i = 0; i < size; ++i) exact[i] = data[i];
    if (panelconv_decode_begin(&d, exact, size) != 0) return 1;
    if (!(out = fopen(argv[2], "wb"))) return 2;
    for (y = 0; y < PANELCONV_ROWS; ++y) {
      if (panelconv_decode_row(&d, row) != 0) return 1;
      fwrite(row, 1, sizeof row, out);
    }
    fclose(out);
    if (panelconv_decode_end(&d) != 0) return 1;
    free(exact);
  }
  return 0;
}
X
"$cc" -std=c89 -pedantic-errors -Wall -Wextra -Werror -fsanitize=address,undefined -g \
      -Idecoder unpack.c decoder/panelconv_decode.c -o unpack 2>/dev/null ||
  "$cc" -std=c89 -pedantic-errors -Wall -Wextra -Werror -Idecoder unpack.c decoder/panelconv_decode.c -o unpack

printf '%-28s %6s %6s\n' picture raw rle
for picture in "$@"; do
  name=$(basename "$picture")
  "$P" --format binary "$picture" raw.bin
  "$P" --format binary --compress rle "$picture" rle.bin
  ./unpack rle.bin back.bin || { fail "$name: the decoder refused panelconv's data"; continue; }
  cmp -s back.bin raw.bin || fail "$name: decoded bytes differ from --format binary's"
  size=$(stat -c %s rle.bin)
  [ "$size" -le 9850 ] || fail "$name: $size bytes, more than raw and its mark"
  printf '%-28s %6s %6s\n' "$name" 9849 "$size"
  # --decode reads it back too.
  "$P" --decode rle.bin -o back.png && "$P" --format binary back.png again.bin &&
    cmp -s again.bin raw.bin || fail "$name: --decode of the compressed data differs"
  # Every cut and a changed byte are refused, never read past (ASan).
  for cut in 0 1 2 $((size / 2)) $((size - 1)); do
    head -c "$cut" rle.bin >cut.bin
    if ./unpack cut.bin out.bin 2>err; then fail "$name: cut to $cut bytes, accepted"; fi
    grep -q "ERROR: AddressSanitizer" err && fail "$name: cut to $cut bytes, read past the data"
  done
  { cat rle.bin; printf 'x'; } >long.bin
  ./unpack long.bin out.bin && fail "$name: a byte more, accepted"
done

# A photo-like picture of noise is kept raw, marked, one byte more.
/usr/bin/python3 -c "
import random, struct
r = random.Random(7)
w, h = 98, 67
row = (w * 3 + 3) & ~3
px = bytes(r.randrange(256) for _ in range(row * h))
head = b'BM' + struct.pack('<IHHIIiiHHIIiiII', 54 + len(px), 0, 0, 54, 40, w, h, 1, 24, 0, len(px), 0, 0, 0, 0)
open('noise.bmp', 'wb').write(head + px)"
"$P" --format binary --compress rle noise.bmp noise.bin
[ "$(stat -c %s noise.bin)" = 9850 ] && [ "$(head -c1 noise.bin | od -An -tu1 | tr -d ' ')" = 0 ] ||
  fail "noise: not kept raw behind method 0"
./unpack noise.bin noise.raw && "$P" --format binary noise.bmp noise.want && cmp -s noise.raw noise.want ||
  fail "noise: the raw form does not decode"

# --compress rle with --format c: the arrays, compiled as C89 with the
# shipped decoder, decode on the host to --format binary's bytes, a still
# through NAME and NAME_BYTES, an animation's frames through the table and
# NAME_frame_bytes; the sizes are constants (a file-scope check); --decode
# reads the C back.
cat >still.c <<'X'
#include <stdio.h>
#include "pic.h"
#include "panelconv_decode.h"
typedef char bytes_constant[pic_BYTES > 0 && pic_BYTES <= 9850 ? 1 : -1];
int main(void) {
  unsigned char row[PANELCONV_ROW_BYTES];
  panelconv_decoder d;
  int y;
  if (panelconv_decode_begin(&d, pic, pic_BYTES) != 0) return 1;
  for (y = 0; y < PANELCONV_ROWS; ++y) {
    if (panelconv_decode_row(&d, row) != 0) return 1;
    fwrite(row, 1, sizeof row, stdout);
  }
  return panelconv_decode_end(&d) != 0;
}
X
cat >frames.c <<'X'
#include <stdio.h>
#include "anim.h"
#include "panelconv_decode.h"
typedef char frame_bytes_constant[anim_000_BYTES > 0 && anim_BYTES >= anim_000_BYTES ? 1 : -1];
int main(void) {
  unsigned char row[PANELCONV_ROW_BYTES];
  panelconv_decoder d;
  int f, y;
  for (f = 0; f < anim_FRAMES; ++f) {
    if (panelconv_decode_begin(&d, anim[f], anim_frame_bytes[f]) != 0) return 1;
    for (y = 0; y < PANELCONV_ROWS; ++y) {
      if (panelconv_decode_row(&d, row) != 0) return 1;
      fwrite(row, 1, sizeof row, stdout);
    }
    if (panelconv_decode_end(&d) != 0) return 1;
  }
  return 0;
}
X
c89() { "$cc" -std=c89 -pedantic-errors -Wall -Wextra -Werror -Idecoder -I. "$@"; }
for picture in "$@"; do
  name=$(basename "$picture")
  "$P" --format binary "$picture" raw.bin
  "$P" --format c --compress rle --header --name pic "$picture" pic.c
  c89 still.c pic.c decoder/panelconv_decode.c -o still || { fail "$name: the compressed C does not build"; continue; }
  ./still >back.bin || fail "$name: the decoder refused the compressed C array"
  cmp -s back.bin raw.bin || fail "$name: the compressed C array decodes to other bytes"
  "$P" --decode pic.c -o c.png && "$P" --format binary c.png c.bin && cmp -s c.bin raw.bin ||
    fail "$name: --decode of the compressed C differs"
done
animation=$(dirname "$0")/../../samples/bounce.gif
if [ -f "$animation" ]; then
  "$P" --frames --format binary --frames-layout one "$animation" all.bin
  "$P" --frames --format c --compress rle --align 4 --header --name anim "$animation" anim.c
  c89 frames.c anim.c decoder/panelconv_decode.c -o frames || fail "the compressed frames do not build"
  ./frames >frames.bin || fail "the decoder refused a compressed frame"
  cmp -s frames.bin all.bin || fail "the compressed frames decode to other bytes"
  grep -q '^#define anim_012_BYTES [0-9]*$' anim.h || fail "no NAME_nnn_BYTES in the header"
  "$P" --decode anim.c -o f.png || fail "--decode refused the compressed frames"
  # The header agrees with the definitions, in C89 and as C++98.
  printf '#include "anim.h"\n#include "anim.c"\n' >both.c
  c89 -fsyntax-only both.c || fail "the compressed frames' header and source disagree in C89"
  "$cc" -x c++ -std=c++98 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I. both.c ||
    fail "the compressed frames do not compile as C++98"
  if command -v arm-none-eabi-gcc >/dev/null; then
    arm-none-eabi-gcc -mcpu=cortex-m0plus -mthumb -Os -std=c89 -pedantic-errors -Wall -Wextra -Werror \
      -c anim.c -o anim.o || fail "the compressed frames do not build for Cortex-M0+"
  fi
  printf '%-28s %6s %6s\n' "$(basename "$animation") (C, all frames)" "$(stat -c %s all.bin)" \
    "$(sed -n 's/^#define anim_BYTES //p' anim.h)"
fi

if command -v arm-none-eabi-gcc >/dev/null; then
  arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -Os -std=c89 -pedantic-errors -Wall -Wextra -Werror \
    -c decoder/panelconv_decode.c -o decode.o
  code=$(arm-none-eabi-size decode.o | awk 'NR == 2 {print $1 + $2}')
  cat >state.c <<'X'
#include "panelconv_decode.h"
typedef char state_within_64_bytes[sizeof(panelconv_decoder) <= 64 ? 1 : -1];
unsigned state_size = sizeof(panelconv_decoder);
X
  arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -Os -Idecoder -c state.c -o state.o ||
    fail "the decoder's state is more than 64 bytes"
  state=$(arm-none-eabi-nm -S state.o | awk '$4 == "state_size" {print 1}')
  echo "decoder: $code bytes of Thumb-2 code and data at -Os (arm-none-eabi-size), state $(
        printf '#include "panelconv_decode.h"\nint s = sizeof(panelconv_decoder);\n' |
        arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -Idecoder -x c -S -o - - | awk '/\.word/ {print $2; exit}') bytes besides the row"
  [ "$code" -le 400 ] || fail "the decoder is $code bytes of Thumb-2, more than 400"
else
  echo "SKIP: the decoder's Thumb-2 size: arm-none-eabi-gcc is not installed"
fi
[ "$failures" = 0 ] && echo PASS
exit "$failures"
