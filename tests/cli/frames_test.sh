#!/usr/bin/env bash
# --frames: every frame of an animated GIF or WebP composited as Pillow
# composites it, named STEM-NNN.EXT, or one C array of them all; the
# animated preview as Pillow reads it; blue noise that stays put; the
# bounds; usage errors; and no half set of frames left behind by a failure
# or a signal.
#   frames_test.sh PANELCONV FRAMES_DIR FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
A=$(realpath "$2")
F=$(realpath "$3")
. "$(dirname "$0")/lib.sh"
R="/usr/bin/python3 -B $(dirname "$(realpath "$0")")/frames_reference.py"
scratch_folder

# nothing_left DIR: no new file of panelconv's was left in DIR.
nothing_left() {
  ! ls -A "$1" | grep -q '^\.panelconv-' || fail "new files left in $1: $(ls -A "$1")"
}

# --- Composited as Pillow composites them, in text and binary alike.
for source in anim.gif anim.webp; do
  stem=${source%.*}-${source#*.}
  mkdir "$stem"
  run 0 "$P" --frames --format binary --background '#FF00FF' "$A/$source" "$stem/a.bin"
  stderr_empty
  $R frames "$A/$source" FF00FF "$stem/a.bin" || fail "$source: frames differ from Pillow's"
  run 0 "$P" --frames --background '#FF00FF' "$A/$source" "$stem/t.txt"
  for bin in "$stem"/a-*.bin; do
    n=${bin##*-}
    "$P" --decode "$bin" -o "$stem/from-bin.bmp" && "$P" --decode "$stem/t-${n%.bin}.txt" -o "$stem/from-text.bmp" ||
      fail "$source: frame ${n%.bin} does not decode"
    same "$stem/from-bin.bmp" "$stem/from-text.bmp" "$source: text and binary frame ${n%.bin}"
  done
  # Without --frames the first frame, as before.
  for options in "" "--fit --background #102030"; do
    # shellcheck disable=SC2086
    "$P" $options --frames "$A/$source" "$stem/first.txt" && "$P" $options "$A/$source" "$stem/still.txt" ||
      fail "$source $options: no first frame"
    same "$stem/first-000.txt" "$stem/still.txt" "$source $options: the first frame"
    rm -f "$stem"/first-*.txt
  done
done

# --- Names: STEM-NNN with TARGET's extension, in TARGET's folder; a still
# picture is one frame; a batch names each after its source.
mkdir names
run 0 "$P" --frames "$A/three.gif" names/plain
run 0 "$P" --frames "$A/three.gif" names/.hidden
run 0 "$P" --frames "$F/rgb24.png" names/still.txt
[ "$(cd names && ls -A | tr '\n' ' ')" = ".hidden-000 .hidden-001 .hidden-002 plain-000 plain-001 plain-002 still-000.txt " ] ||
  fail "frame names: $(ls -A names)"
same names/still-000.txt "$F/rgb24.txt" "a still picture as its one frame"
mkdir batch
run 0 "$P" --frames --format binary -o batch "$A/anim.gif" "$A/three.gif" "$F/rgb24.png"
[ "$(ls batch | tr '\n' ' ')" = "anim-000.bin anim-001.bin anim-002.bin anim-003.bin anim-004.bin anim-005.bin rgb24-000.bin three-000.bin three-001.bin three-002.bin " ] ||
  fail "batch frame names: $(ls batch)"
run 0 "$P" --frames --format c --header -o batch "$A/three.gif"
[ -f batch/three.c ] && [ -f batch/three.h ] && [ ! -e batch/three-000.c ] || fail "batch C: $(ls batch)"

# --- C: one array of every frame, with the delays; read back, its first frame.
run 0 "$P" --frames --format c --header "$A/anim.gif" anim.c
grep -qx '#define anim_FRAMES 6' anim.h && grep -qx 'extern PANELCONV_DATA_ATTRIBUTE anim_ATTRIBUTE const uint8_t PANELCONV_DATA_SPACE anim_005\[9849\];' anim.h || fail "the header does not declare 6 frames"
grep -qx 'extern const uint32_t anim_delay_ms\[6\];' anim.c || fail "the source does not declare 6 delays"
grep -qx '   panelconv --format c --header --frames \*/' anim.c || fail "the comment lacks --frames"
$R delays "$A/anim.gif" anim.c || fail "the C delays are not the GIF's"
run 0 "$P" --frames --format c "$A/anim.webp" webp.c
$R delays "$A/anim.webp" webp.c || fail "the C delays are not the WebP's"
"$P" --frames "$A/anim.gif" c-frame.txt && "$P" --decode anim.c -o from-c.bmp &&
  "$P" --decode c-frame-000.txt -o from-text.bmp || fail "the C source does not decode"
same from-c.bmp from-text.bmp "the C source's first frame"

# --- The animated preview: Pillow reads every frame with its delay, each
# the preview of that frame's data.
for source in anim.gif anim.webp; do
  rm -rf apng && mkdir apng
  run 0 "$P" --frames --format binary "$A/$source" apng/f.bin --preview apng.png
  for bin in apng/f-*.bin; do
    n=${bin##*-}
    "$P" --decode "$bin" --preview "apng/p-${n%.bin}.png" || fail "$source: no preview of $bin"
  done
  $R apng apng.png "$A/$source" apng/p.png || fail "$source: the animated preview"
done
"$P" --frames "$A/three.gif" stdout.txt --preview - >stdout.png || fail "--preview - with --frames"
/usr/bin/python3 -c 'import sys; from PIL import Image; sys.exit(Image.open("stdout.png").n_frames != 3)' ||
  fail "--preview - is not the animation"

# --- Blue noise stays put where the picture does.
mkdir blue
run 0 "$P" --frames --levels blue-noise --format binary "$A/anim.gif" blue/a.bin
$R still "$A/anim.gif" blue/a.bin || fail "blue noise moves where the picture does not"
run 0 "$P" --frames --levels blue-noise --fill --format binary "$A/anim.webp" blue/w.bin
$R still "$A/anim.webp" blue/w.bin >/dev/null 2>&1 # resampled: no pixel is bound to stay

# --- Usage errors, before anything is read or written.
cp "$A/anim.gif" x-001.txt
usage_cases=(
  "--frames writes STEM-NNN.txt beside TARGET, which standard output has not|--frames $A/anim.gif -"
  "--frames writes STEM-NNN.txt beside TARGET, which standard output has not|--frames $A/anim.gif"
  "--frames writes its C source as a file, which standard output is not|--frames --format c $A/anim.gif -"
  "--frames writes STEM-NNN.bin beside TARGET, which the stream /dev/stdout has not|--frames --format binary $A/anim.gif /dev/stdout"
  "--header writes STEM.h beside TARGET, which standard output has not|--format c --header $A/anim.gif -"
  "--frames does not apply to --decode|--decode --frames anim.c -o x.png"
  "option --frames given more than once|--frames --frames $A/anim.gif f.txt"
  "option --frames takes no value|--frames=yes $A/anim.gif f.txt"
  "frame file x-001.txt is the same file as SOURCE x-001.txt|--frames x-001.txt x.txt"
  "frame file p-002.png is the same file as --preview p-002.png|--frames $A/three.gif p.png --preview p-002.png"
)
for row in "${usage_cases[@]}"; do
  # shellcheck disable=SC2086
  run 2 "$P" ${row#*|}
  stderr_is "panelconv: ${row%%|*} (see panelconv --help)"
done
[ ! -e p-000.png ] && [ ! -e x-000.txt ] && cmp -s x-001.txt "$A/anim.gif" || fail "a usage error wrote something"
# In a batch, the source whose frame would overwrite another source fails alone.
mkdir clash
cp "$A/three.gif" clash/anim-001.txt
run 1 "$P" --frames -o clash "$A/anim.gif" clash/anim-001.txt
stderr_is "panelconv: clash/anim-001.txt: is the same file as SOURCE clash/anim-001.txt"
cmp -s clash/anim-001.txt "$A/three.gif" || fail "a batch overwrote its source"
[ -f clash/anim-001-000.txt ] && [ ! -e clash/anim-000.txt ] || fail "the batch's other source: $(ls clash)"

# --- Bounds, made small.
mkdir bounds
/usr/bin/python3 "$A/make_frames.py" bounds bounds || fail "cannot make the bounds' cases"
run 1 "$P" --frames bounds/frames-1001.gif bounds/f.txt
stderr_is "panelconv: bounds/frames-1001.gif: an animation of more than 1000 frames"
run 0 "$P" --frames --format c bounds/frames-1000.gif bounds/f.c
grep -qx '#define frames_1000_FRAMES 1000' bounds/f.c && grep -q ' frames_1000_999\[9849\] = {' bounds/f.c || fail "1000 frames in C"
run 1 "$P" --frames bounds/canvas-4100.gif bounds/f.txt
stderr_is "panelconv: bounds/canvas-4100.gif: an animation on a canvas of 4100 x 4100 pixels takes 65 MiB decoded at once, more than 64 MiB"
run 0 "$P" bounds/canvas-4100.gif bounds/first.txt  # its first frame is a still picture
! ls bounds | grep -q '^f-[0-9]' || fail "a refused animation left frames: $(ls bounds)"
# Frames of 16 MiB each, 80 MiB in all, under an address-space limit that
# holds one of them but not all.
limit=70000000
if prlimit --as=$limit "$P" --version >/dev/null 2>&1; then
  prlimit --as=$limit "$P" --frames --format c bounds/canvas-2048-5.gif bounds/big.c 2>err ||
    fail "frames are not converted one at a time: $(cat err)"
  grep -qx '#define canvas_2048_5_FRAMES 5' bounds/big.c || fail "5 frames in C"
  prlimit --as=$limit "$P" --frames --format binary - bounds/piped.bin <bounds/canvas-2048-5.gif 2>err ||
    fail "frames from a pipe are not converted one at a time: $(cat err)"
  [ -f bounds/piped-004.bin ] || fail "the frames from a pipe: $(ls bounds)"
else
  echo "(the address-space limit is left out: the program does not start under it)"
fi

# --- No half set: a frame that fails leaves the old files as they were.
mkdir half
printf 'old\n' >half/a-000.txt
head -c 2200 "$A/anim.gif" >cut.gif  # inside the fifth frame
run 1 "$P" --frames cut.gif half/a.txt
one_line_error
grep -q '^panelconv: cut.gif: ' err || fail "the failure does not name the source: $(cat err)"
[ "$(ls -A half)" = a-000.txt ] && [ "$(cat half/a-000.txt)" = old ] || fail "a failed animation left $(ls -A half)"
run 1 "$P" --frames --format c cut.gif half/a.c --preview half/a.png
[ "$(ls -A half)" = a-000.txt ] || fail "a failed C animation left $(ls -A half)"

# --- A signal in the middle: the preview goes to a FIFO whose reader takes
# nothing, so panelconv waits there with frames written and not yet in
# place; SIGTERM removes them.
mkdir sig
/usr/bin/python3 -B -c "
import random, sys
sys.path.insert(0, '$A')
import make_frames as m
random.seed(7)
frames = [m.frame(0, 0, 98, 67, lambda x, y: random.randrange(16), disposal=1) for _ in range(20)]
m.write('noise.gif', m.gif(98, 67, frames))
" || fail "cannot make the noise animation"
mkfifo sig/p.png
"$P" --frames --format binary noise.gif sig/n.bin --preview sig/p.png 2>sig-err &
pid=$!
exec 3<sig/p.png
for _ in $(seq 100); do
  [ "$(ls -A sig | grep -c '^\.panelconv-')" -ge 2 ] && break
  sleep 0.1
done
[ "$(ls -A sig | grep -c '^\.panelconv-')" -ge 2 ] || fail "no frames waiting: $(ls -A sig)"
kill -TERM $pid
wait $pid
code=$?
exec 3<&-
[ "$code" = 143 ] || fail "SIGTERM: exit $code, want 143"
[ "$(ls -A sig)" = p.png ] || fail "a signal left $(ls -A sig)"
nothing_left .

finish
