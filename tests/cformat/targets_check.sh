#!/usr/bin/env bash
# The C that panelconv writes, built as firmware is: with Debian's cross
# compilers for AVR, Cortex-M0+ and SDCC's mcs51 and stm8, each checked with
# the toolchain's own tools (nm, objcopy, size) against --format binary of
# the same pictures.
#   targets_check.sh PANELCONV PICTURE
# A toolchain that is not installed is skipped with its reason; with none
# installed the test is skipped (exit 77).
set -euo pipefail
P=$1
picture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
ran=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
have() {
  command -v "$1" >/dev/null && return 0
  echo "SKIP: $1 is not installed (./build.sh test installs it): $2"
  return 1
}

# An animation of N frames, each its own noise, 100 ms longer than the last.
animation() {
  /usr/bin/python3 - "$1" "$2" <<'X'
import random, sys
from PIL import Image
n, path = int(sys.argv[1]), sys.argv[2]
r = random.Random(n)
frames = []
for i in range(n):
    im = Image.new("RGB", (98, 67))
    im.putdata([(r.randrange(256), r.randrange(256), i * 37 % 256) for _ in range(98 * 67)])
    frames.append(im)
frames[0].save(path, save_all=True, append_images=frames[1:],
               duration=[100 * (i + 1) for i in range(n)], loop=0)
X
}

# The bytes of SYMBOL in ELF as its flash holds them: SECTION's image
# from objcopy, at the symbol's address (nm) less the section's (objdump).
bytes_of() {  # ELF TOOL_PREFIX SECTION SYMBOL OUT
  local elf=$1 tool=$2 section=$3 symbol=$4 out=$5 line address size base
  line=$("$tool-nm" -S "$elf" | awk -v s="$symbol" '$4 == s')
  [ -n "$line" ] || { echo "no symbol $symbol in $elf" >&2; return 1; }
  address=$((16#$(awk '{print $1}' <<<"$line")))
  size=$((16#$(awk '{print $2}' <<<"$line")))
  base=$((16#$("$tool-objdump" -h "$elf" | awk -v s="$section" '$2 == s {print $4}')))
  "$tool-objcopy" -O binary -j "$section" "$elf" "$elf$section.bin"
  dd if="$elf$section.bin" of="$out" bs=1 skip=$((address - base)) count="$size" status=none
}

# ---- ATmega328P (Arduino Uno): a still picture with --progmem ----
if have avr-gcc "ATmega328P and ATmega2560"; then
  ran=1
  cat >uno.c <<'X'
#include "logo.h"
volatile uint8_t sink;
int main(void) {
  uint16_t i;
  for (i = 0; i < logo_BYTES; ++i) sink ^= pgm_read_byte(&logo[i]);
  return 0;
}
X
  "$P" --format c --progmem --header --name logo "$picture" logo.c
  "$P" --format binary "$picture" logo.bin
  avr-gcc -mmcu=atmega328p -Os -Wall -Wextra -Werror uno.c logo.c -o uno.elf ||
    fail "ATmega328P: --progmem does not link"
  if [ -e uno.elf ]; then
    data=$(avr-size -A uno.elf | awk '$1 == ".data" {print $2}')
    [ "${data:-0}" -le 16 ] || fail "ATmega328P: $data bytes of .data with --progmem"
    echo "ATmega328P --progmem: .data $data bytes (the sizes and the sink), flash $(avr-size -A uno.elf | awk '$1 == ".text" {print $2}') bytes"
    bytes_of uno.elf avr .text logo flash.bin && cmp flash.bin logo.bin ||
      fail "ATmega328P: the flash's bytes of logo are not --format binary's"
  fi
  # Without --progmem the data would fill the RAM: the fault it mends.
  "$P" --format c --header --name logo "$picture" plain.c
  sed 's/pgm_read_byte(&logo\[i\])/logo[i]/' uno.c >uno_plain.c
  sed -i 's/"logo.h"/"plain.h"/' uno_plain.c
  if avr-gcc -mmcu=atmega328p -Os uno_plain.c plain.c -o plain.elf 2>plain.log; then
    fail "ATmega328P: plain const data linked, so the test shows nothing"
  fi

  # ---- ATmega328P: --progmem --compress rle, decoded a row at a time by
  # the shipped decoder reading program memory, as docs/output-formats.md's
  # Arduino sketch does: a file of its own defines PANELCONV_READ_BYTE and
  # includes the decoder's source ----
  /usr/bin/python3 - <<'X'
from PIL import Image, ImageDraw
im = Image.new("RGB", (98, 67), (16, 16, 32))
d = ImageDraw.Draw(im)
d.rectangle((0, 0, 97, 11), fill=(20, 110, 200))
d.ellipse((20, 18, 60, 58), fill=(240, 200, 40), outline=(255, 255, 255))
im.save("splash.png")
X
  "$P" --format c --progmem --compress rle --header --name splash splash.png splash.c
  "$P" --format binary --compress rle splash.png splash.rle
  "$P" --decoder-source .
  mv panelconv_decode.c panelconv_decode.inc
  cat >decode_pgm.c <<'X'
/* The shipped decoder, its data read from program memory. */
#include <avr/pgmspace.h>
#define PANELCONV_READ_BYTE(p) pgm_read_byte(p)
#include "panelconv_decode.inc"
X
  cat >sketch.c <<'X'
#include "panelconv_decode.h"
#include "splash.h"
volatile uint8_t sink;
int main(void) {
  uint8_t row[PANELCONV_ROW_BYTES];
  panelconv_decoder d;
  uint8_t y, i;
  if (panelconv_decode_begin(&d, splash, splash_BYTES) != 0) return 1;
  for (y = 0; y < PANELCONV_ROWS; ++y) {
    if (panelconv_decode_row(&d, row) != 0) return 1;
    for (i = 0; i < PANELCONV_ROW_BYTES; ++i) sink ^= row[i];
  }
  return panelconv_decode_end(&d);
}
X
  if avr-gcc -mmcu=atmega328p -Os -std=c89 -pedantic-errors -Wall -Wextra -Werror -I. \
       sketch.c splash.c decode_pgm.c -o sketch.elf; then
    data=$(avr-size -A sketch.elf | awk '$1 == ".data" {print $2}')
    [ "${data:-0}" -le 16 ] || fail "ATmega328P: $data bytes of .data with --progmem --compress rle"
    bytes_of sketch.elf avr .text splash flash.bin && cmp flash.bin splash.rle ||
      fail "ATmega328P: the flash's bytes of the compressed splash are not --format binary --compress rle's"
    avr-gcc -mmcu=atmega328p -Os -I. -c decode_pgm.c -o decode_pgm.o
    echo "ATmega328P --progmem --compress rle: splash $(stat -c %s splash.rle) bytes of flash," \
         ".data ${data:-0} bytes, the decoder $(avr-size decode_pgm.o | awk 'NR == 2 {print $1 + $2}') bytes of AVR code"
  else
    fail "ATmega328P: --progmem --compress rle with the shipped decoder does not link"
  fi

  # ---- ATmega2560 (Arduino Mega): 8 frames with --progmem, past 64 KiB ----
  animation 8 eight.gif
  "$P" --frames --format c --progmem --header --name anim eight.gif anim.c
  "$P" --frames --frames-layout one --format binary eight.gif eight.bin
  # The still's header first: its default memory space is its own, so the
  # frames are still declared as defined, behind 3-byte __memx pointers.
  cat >mega.c <<'X'
#include "logo.h"
#include "anim.h"
typedef char frames_behind_far_pointers[sizeof anim[0] == 3 ? 1 : -1];
volatile uint8_t sink;
int main(void) {
  sink = pgm_read_byte(&logo[7]);
  uint8_t i;
  uint16_t k;
  for (i = 0; i < anim_FRAMES; ++i)
    for (k = 0; k < anim_BYTES; k += 97) sink ^= anim[i][k];
  return 0;
}
X
  if avr-gcc -std=gnu99 -mmcu=atmega2560 -Os -Wall -Wextra -Werror mega.c anim.c logo.c -o mega.elf; then
    avr-objcopy -O binary -j .text mega.elf mega.bin
    table=$((16#$(avr-nm mega.elf | awk '$3 == "anim" {print $1}')))
    for i in 0 1 2 3 4 5 6 7; do
      # A __memx pointer: three bytes, low first; bit 23 clear for flash.
      entry=$(od -An -tu1 -j $((table + 3 * i)) -N3 mega.bin | awk '{print $1 + 256 * $2 + 65536 * $3}')
      symbol=$((16#$(avr-nm mega.elf | awk -v s="anim_00$i" '$3 == s {print $1}')))
      [ "$entry" = "$symbol" ] || fail "ATmega2560: table entry $i is $entry, anim_00$i is at $symbol"
      dd if=mega.bin of=frame.bin bs=1 skip="$entry" count=9849 status=none
      dd if=eight.bin of=want.bin bs=9849 skip="$i" count=1 status=none
      cmp -s frame.bin want.bin || fail "ATmega2560: frame $i's bytes are not --format binary's"
    done
    echo "ATmega2560 --progmem, 8 frames: table at $table, last frame at $entry, flash $(avr-size -A mega.elf | awk '$1 == ".text" {print $2}') bytes"
  else
    fail "ATmega2560: 8 frames with --progmem do not link"
  fi
fi

# ---- Cortex-M0+: every array on a 4-byte boundary with --align 4 ----
if have arm-none-eabi-gcc "Cortex-M0+"; then
  ran=1
  animation 3 spin.gif
  "$P" --format c --align 4 --header --name icon "$picture" icon.c
  "$P" --format c --align 4 --header --name logo "$picture" logo4.c
  "$P" --frames --format c --align 4 --header --name spin spin.gif spin.c
  "$P" --format c --header --name plain_a "$picture" plain_a.c
  "$P" --format c --header --name plain_b "$picture" plain_b.c
  cat >m0.c <<'X'
#include "icon.h"
#include "logo4.h"
#include "spin.h"
#include "plain_a.h"
#include "plain_b.h"
volatile uint8_t sink;
int main(void) {
  sink = icon[1] ^ logo[2] ^ spin[2][3] ^ plain_a[4] ^ plain_b[5];
  return 0;
}
X
  arm=(arm-none-eabi-gcc -mcpu=cortex-m0plus -mthumb -Os -Wall -Wextra -Werror --specs=nano.specs --specs=nosys.specs)
  if "${arm[@]}" m0.c icon.c logo4.c spin.c plain_a.c plain_b.c -o m0.elf; then
    for symbol in icon logo spin spin_000 spin_001 spin_002; do
      address=$(arm-none-eabi-nm m0.elf | awk -v s="$symbol" '$3 == s {print $1}')
      [ -n "$address" ] && [ $((16#$address % 4)) = 0 ] ||
        fail "Cortex-M0+: $symbol at 0x$address, not on a 4-byte boundary"
    done
    # objdump's view: the section alignment GCC gave the aligned data.
    arm-none-eabi-objdump -t m0.elf | grep -qE ' icon$' || fail "Cortex-M0+: objdump does not see icon"
    odd=0
    for symbol in plain_a plain_b; do
      address=$(arm-none-eabi-nm m0.elf | awk -v s="$symbol" '$3 == s {print $1}')
      [ $((16#$address % 2)) = 1 ] && odd=1
    done
    echo "Cortex-M0+ --align 4: icon, logo, spin and its frames on 4-byte boundaries$([ $odd = 0 ] || echo '; without it an array lands at an odd address')"
  else
    fail "Cortex-M0+: the --align 4 data does not link"
  fi
fi

# ---- SDCC: mcs51 and stm8, a still and the largest animation that fits ----
if have sdcc "mcs51 and stm8"; then
  ran=1
  "$P" --format c --header --name logo "$picture" s_logo.c
  cat >s_still.c <<'X'
#include "s_logo.h"
volatile uint8_t sink;
void main(void) { sink = logo[logo_BYTES - 1]; }
X
  cat >s_main.c <<'X'
#include "s_anim.h"
volatile uint8_t sink;
void main(void) {
  uint8_t i;
  for (i = 0; i < anim_FRAMES; ++i) sink ^= anim[i][i];
}
X
  # mcs51 with __code pointers (two bytes) reaches 64 KiB: 6 frames, not 7;
  # stm8's flash is 0x8000-0xFFFF: 3 frames, not 4. (A generic mcs51
  # pointer has three bytes, so only its linker would refuse.)
  for target in "mcs51 6 -DPANELCONV_DATA_SPACE=__code" "stm8 3"; do
    read -r port fits space <<<"$target"
    sdcc_=(sdcc "-m$port" --std-c89 $space)
    rm -f ./*.rel ./*.ihx
    "${sdcc_[@]}" -c s_logo.c && "${sdcc_[@]}" -c s_still.c &&
      "${sdcc_[@]}" s_still.rel s_logo.rel -o "still_$port.ihx" || fail "$port: the still does not link"
    [ -s "still_$port.ihx" ] && echo "SDCC $port: a still picture links"
    for frames in "$fits" $((fits + 1)); do
      animation "$frames" "s$frames.gif"
      "$P" --frames --format c --header --name anim "s$frames.gif" s_anim.c
      if "${sdcc_[@]}" -c s_anim.c 2>s_anim.log; then
        if [ "$frames" != "$fits" ]; then
          fail "$port: $frames frames compiled, past what its pointers reach"
          continue
        fi
        "${sdcc_[@]}" -c s_main.c && "${sdcc_[@]}" s_main.rel s_anim.rel -o "anim_$port.ihx" ||
          fail "$port: $frames frames do not link"
        [ -s "anim_$port.ihx" ] && echo "SDCC $port: $frames frames link"
      elif [ "$frames" = "$fits" ]; then
        fail "$port: $frames frames do not compile: $(cat s_anim.log)"
      elif grep -q anim_frames_beyond_the_reach_of_16_bit_pointers s_anim.log; then
        echo "SDCC $port: $frames frames refused as they compile, naming anim_frames_beyond_the_reach_of_16_bit_pointers"
      else
        fail "$port: $frames frames refused without naming the reach: $(cat s_anim.log)"
      fi
    done
  done
fi

[ "$ran" = 1 ] || { echo "SKIP: no cross toolchain is installed"; exit 77; }
[ "$failures" = 0 ] && echo "PASS"
exit "$failures"
