#!/usr/bin/env bash
# What decoding only the rows and columns the top-left placement uses saves,
# for each format, on 12-megapixel pictures; run by hand, not a test:
#   bench/partial_decode.sh BEFORE_PANELCONV AFTER_PANELCONV [ROUNDS]
# BEFORE is a build that decodes the format whole (main before the change),
# AFTER one that decodes the part; ROUNDS defaults to 9. Each picture is
# converted with the defaults (the top-left placement) by both, and with
# --fill (which decodes the whole picture, JPEG shrunk) by AFTER, taking
# turns round after round; the median wall time and the largest peak
# resident memory (/usr/bin/time) of each are given. Both outputs of the
# top-left placement are compared byte for byte.
# The pictures: skimage's astronaut and bench/photos/coffee.png (which no
# tuning used) made 4000 x 3000 with a little grain, as web_bench.py makes
# them, then as a baseline JPEG (quality 90, 4:2:0: the anchor, decoded in
# part before), lossy WebP (quality 90), lossless WebP, and GIF (256
# colours) stored in order and interlaced, and interlaced PNG.
# Needs ImageMagick (with WebP) and time (the test packages of build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
rounds=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

photos=(/usr/lib/python3/dist-packages/skimage/data/astronaut.png "$here/bench/photos/coffee.png")
printf '%-30s %10s | %-21s | %-21s | %-21s\n' picture bytes "before, top-left" "after, top-left" "after, --fill (whole)"
for photo in "${photos[@]}"; do
  name=$(basename "$photo" .png)
  convert "$photo" -resize '4000x3000!' -seed 1 -attenuate 0.3 +noise Gaussian big.png
  convert big.png -quality 90 -sampling-factor 4:2:0 "$name.jpg"
  convert big.png -quality 90 -define webp:method=4 "$name-lossy.webp"
  convert big.png -define webp:lossless=true -define webp:method=0 "$name-lossless.webp"
  convert big.png -dither None -colors 256 "$name.gif"
  convert "$name.gif" -interlace GIF "$name-interlaced.gif"
  convert big.png -interlace PNG "$name-interlaced.png"
  for pic in "$name.jpg" "$name-lossy.webp" "$name-lossless.webp" "$name.gif" \
             "$name-interlaced.gif" "$name-interlaced.png"; do
    runs=("$before $pic b.txt" "$after $pic a.txt" "$after --fill $pic f.txt")
    for i in 0 1 2; do ${runs[i]} >/dev/null; : >"t.$i"; : >"m.$i"; done  # warm the cache
    cmp -s a.txt b.txt || { echo "$pic: the top-left bytes differ" >&2; exit 1; }
    for ((round = 0; round < rounds; ++round)); do
      for k in 0 1 2; do
        i=$(((k + round) % 3))
        t0=$EPOCHREALTIME
        /usr/bin/time -f %M -o "rss" ${runs[i]} >/dev/null
        t1=$EPOCHREALTIME
        ms "$t0" "$t1" >>"t.$i"
        cat rss >>"m.$i"
      done
    done
    row=()
    for i in 0 1 2; do
      row+=("$(printf '%7.1f ms %7.1f MiB' "$(median <"t.$i")" \
                 "$(sort -n "m.$i" | tail -1 | awk '{ print $1 / 1024 }')")")
    done
    printf '%-30s %10s | %s | %s | %s\n' "$pic" "$(stat -c %s "$pic")" "${row[@]}"
  done
done
