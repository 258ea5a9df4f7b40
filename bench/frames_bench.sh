#!/usr/bin/env bash
# Memory and time of --frames, run by hand (not a test):
#   bench/frames_bench.sh [build/ci/cli/panelconv [BEFORE]]
# BEFORE, another build of panelconv (an older commit's), is measured
# beside it on the animations within the frames-times-canvas bound.
# GIFs of 1, 10 and 100 frames on a canvas of 2048 x 2048 (16 MiB decoded),
# each frame a 64 x 64 square, converted to C with --frames, and beside them
# the anchor: the same file's first frame converted without --frames, as a
# still picture. Peak resident memory should stay that of one canvas
# whatever the count; the time per frame is that of the pass over the
# canvas, or of resampling it with --fit. Needs GNU time (the time
# package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
P=$(realpath "${1:-$here/build/ci/cli/panelconv}")
B=${2:+$(realpath "$2")}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 -B - "$here/tests/data/frames" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_frames as m
for n in (1, 10, 100):
    spots = [m.frame(16 * i % 1984, 16 * i % 1984, 64, 64, lambda x, y, i=i: 1 + i % 15, disposal=1)
             for i in range(n)]
    m.write(f"canvas-{n}.gif", m.gif(2048, 2048, spots))
PY

# measure LABEL CMD...: peak resident memory and wall time, best of 3.
measure() {
  local label=$1 best_kb=0 best_s=999
  shift
  for _ in 1 2 3; do
    /usr/bin/time -q -f '%M %e' -o stats "$@" >/dev/null 2>&1 || true
    read -r kb s <stats
    [ "$best_kb" = 0 ] || [ "$kb" -lt "$best_kb" ] && best_kb=$kb
    awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }' && best_s=$s
  done
  awk -v l="$label" -v kb="$best_kb" -v s="$best_s" \
    'BEGIN { printf "  %-50s peak %6.1f MiB  %6.2f s\n", l, kb / 1024, s }'
}

echo "== A canvas of 2048 x 2048 (16 MiB decoded), --format c"
measure "anchor: the first frame, without --frames" "$P" --format c canvas-100.gif still.c
for n in 1 10 100; do
  measure "--frames, $n frame(s)" "$P" --frames --format c "canvas-$n.gif" "frames-$n.c"
done
measure "anchor: the first frame --fit, without --frames" "$P" --fit --format c canvas-100.gif still-fit.c
measure "--frames --fit, 100 frames" "$P" --frames --fit --format c canvas-100.gif fit.c
measure "--frames, 100 frames, --preview" "$P" --frames --format c canvas-100.gif p.c --preview p.png

# The work of an animation is bounded by its frames times its canvas, and a
# frame that leaves the canvas as it was is not converted again. The tiny
# files that took minutes (one-pixel frames on a huge canvas) are refused
# at once; the anchor is a real animation, 100 frames of 480 x 480 each
# changing the whole canvas.
/usr/bin/python3 -B - "$here/tests/data/frames" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import make_frames as m

def one_pixel_gif(name, w, h, n, still=False):
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    for i in range(n):
        at = 0 if still else i
        out += b"\x21\xf9\x04\x04\x01\x00\x00\x00\x2c"
        out += struct.pack("<HHHHB", at * 37 % w, at * 91 % h, 1, 1, 0) + b"\x02\x02\x0c\x01\x00"
    open(name, "wb").write(out + b";")

def two_pixel_webp(name, w, h, n):
    le24 = lambda v: struct.pack("<I", v)[:3]
    vp8l = bytes.fromhex("5650384c110000002f0140000007d0fffef7bfff8188e87f0000")
    chunks = b"VP8X" + struct.pack("<I", 10) + b"\x02\0\0\0" + le24(w - 1) + le24(h - 1)
    chunks += b"ANIM" + struct.pack("<I", 6) + b"\0\0\0\xff\0\0"
    for i in range(n):
        payload = le24(i * 38 % (w - 2) // 2) + le24(i * 92 % (h - 2) // 2) + le24(1) + le24(1)
        chunks += b"ANMF" + struct.pack("<I", 16 + len(vp8l)) + payload + le24(40) + b"\0" + vp8l
    open(name, "wb").write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WEBP" + chunks)

one_pixel_gif("pixels-4000.gif", 4000, 4000, 1000)
two_pixel_webp("pixels-2300.webp", 2300, 2300, 1000)
one_pixel_gif("pixels-1024.gif", 1024, 1024, 1000)
one_pixel_gif("still-1024.gif", 1024, 1024, 1000, still=True)
full = [m.frame(0, 0, 480, 480, lambda x, y, i=i: 1 + (x // 16 + y // 16 + i) % 15, disposal=1)
        for i in range(100)]
m.write("real-480.gif", m.gif(480, 480, full))
PY
echo "== Frames times canvas, --frames --fit --format c"
measure "anchor: 100 frames of 480 x 480, each all new" "$P" --frames --fit --format c real-480.gif real.c
measure "1000 one-pixel frames on 4000 x 4000 (refused)" "$P" --frames --fit --format c pixels-4000.gif a.c
measure "1000 two-pixel frames on 2300 x 2300 WebP (refused)" "$P" --frames --fit --format c pixels-2300.webp b.c
measure "1000 two-pixel frames on 2300 x 2300 WebP, no --fit" "$P" --frames --format c pixels-2300.webp c.c
measure "1000 one-pixel frames on 1024 x 1024 (within)" "$P" --frames --fit --format c pixels-1024.gif d.c
measure "1000 frames on 1024 x 1024, the same pixel" "$P" --frames --fit --format c still-1024.gif e.c

# A frame that changes part of the canvas resamples only the output pixels
# the filter reaches from that part. Beside the one-pixel GIF above, files
# no choice was tuned on: the two-pixel WebP within the bound, and --fill
# over a background (alpha composited) of the GIF.
two_pixel_within() {
  /usr/bin/python3 -B - <<'PY'
import struct
le24 = lambda v: struct.pack("<I", v)[:3]
vp8l = bytes.fromhex("5650384c110000002f0140000007d0fffef7bfff8188e87f0000")
w = h = 1024
chunks = b"VP8X" + struct.pack("<I", 10) + b"\x02\0\0\0" + le24(w - 1) + le24(h - 1)
chunks += b"ANIM" + struct.pack("<I", 6) + b"\0\0\0\xff\0\0"
for i in range(1000):
    payload = le24(i * 38 % (w - 2) // 2) + le24(i * 92 % (h - 2) // 2) + le24(1) + le24(1)
    chunks += b"ANMF" + struct.pack("<I", 16 + len(vp8l)) + payload + le24(40) + b"\0" + vp8l
open("pixels-1024.webp", "wb").write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WEBP" + chunks)
PY
}
two_pixel_within
echo "== Changed regions resampled alone${B:+, beside $B}"
for bin in "$P" ${B:+"$B"}; do
  [ "$bin" = "$P" ] && who=now || who=before
  measure "$who: anchor, 100 frames of 480 x 480" "$bin" --frames --fit --format c real-480.gif r.c
  measure "$who: 1000 one-pixel frames on 1024 x 1024 --fit" "$bin" --frames --fit --format c pixels-1024.gif f.c
  measure "$who: the same, --fill --background" "$bin" --frames --fill --background '#204060' --format c pixels-1024.gif g.c
  measure "$who: 1000 two-pixel frames on 1024 x 1024 WebP --fit" "$bin" --frames --fit --format c pixels-1024.webp h.c
  cp f.c "f-$who.c"; cp g.c "g-$who.c"; cp h.c "h-$who.c"; cp r.c "r-$who.c"
done
if [ -n "$B" ]; then
  for f in f g h r; do cmp -s "$f-now.c" "$f-before.c" && echo "  $f: the same bytes as before" || echo "  $f: BYTES DIFFER"; done
fi
