#!/usr/bin/env bash
# The viewing distance and the visible error, run as a process: the
# options that give the distance and their usage errors, the distance
# reaching diffusion and best (and no other mode), --report's line,
# --error-map's pictures, --max-error's refusal, and still parts of an
# animation staying still.
#   distance_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
scratch_folder

/usr/bin/python3 - <<'X' || fail "could not make the pictures"
import numpy as np
from PIL import Image
y, x = np.mgrid[0:67, 0:98]
# Smooth ramps and texture, as a photo has them.
photo = np.stack([x * 255 // 97, y * 255 // 66, (x * 7 + y * 3) % 97 + 80],
                 axis=2).astype(np.uint8)
Image.fromarray(photo, "RGB").save("photo.png")
# The photo with a small dot moving across it, as a GIF of one palette:
# all else stays still.
frames = []
for i in range(4):
    f = photo.copy()
    f[30:35, 10 + 12 * i:15 + 12 * i] = (230, 40, 40)
    frames.append(Image.fromarray(f, "RGB"))
palette = frames[0].quantize(255, dither=Image.Dither.NONE)
frames = [f.quantize(palette=palette, dither=Image.Dither.NONE) for f in frames]
frames[0].save("moving.gif", save_all=True, append_images=frames[1:],
               duration=80, loop=0, optimize=False, disposal=1)
X

# --- Usage errors: exit 2, one line, nothing written.
# CASE|OPTIONS|MESSAGE
usage_cases=(
  "pixels per degree with a distance|--pixels-per-degree 20 --viewing-distance 35|--pixels-per-degree and --viewing-distance exclude each other"
  "pixels per degree with a pitch|--pixel-pitch 0.3 --pixels-per-degree 20|--pixels-per-degree and --pixel-pitch exclude each other"
  "too near|--viewing-distance 10|a 0.3 mm pitch seen from 10 cm is 5.82 pixels per degree, outside the 10 to 60 the eye model holds"
  "too far|--pixel-pitch 0.05|a 0.05 mm pitch seen from 35 cm is 122.19 pixels per degree, outside the 10 to 60 the eye model holds"
  "below the range|--pixels-per-degree 9.99|--pixels-per-degree 9.99 is 9.99 pixels per degree, outside the 10 to 60 the eye model holds"
  "above the range|--pixels-per-degree 60.5|--pixels-per-degree 60.5 is 60.5 pixels per degree, outside the 10 to 60 the eye model holds"
  "not a number|--viewing-distance far|--viewing-distance takes a decimal number above 0, not \"far\""
  "an exponent|--pixel-pitch 3e-1|--pixel-pitch takes a decimal number above 0, not \"3e-1\""
  "zero|--pixel-pitch 0|--pixel-pitch takes a decimal number above 0, not \"0\""
  "two points|--pixels-per-degree 2.0.1|--pixels-per-degree takes a decimal number above 0, not \"2.0.1\""
  "a negative error|--max-error -1|--max-error takes a decimal number from 0, not \"-1\""
  "twice|--viewing-distance 30 --viewing-distance 40|option --viewing-distance given more than once"
  "an error map not a PNG|--error-map map.bmp|the error map is written as .png, not map.bmp"
)
for row in "${usage_cases[@]}"; do
  IFS='|' read -r name options message <<<"$row"
  # shellcheck disable=SC2086
  run 2 "$P" $options photo.png never.txt
  one_line_error
  grep -qF "panelconv: $message" err || fail "$name: stderr is $(cat err)"
  [ ! -e never.txt ] || fail "$name: wrote its target"
done
run 2 "$P" --error-map map.png -o . photo.png
grep -qF -- "--error-map takes a single source, not -o DIR" err || fail "error map in a batch: $(cat err)"
run 2 "$P" --decode --pixels-per-degree 20 "$F/rgb24.txt" -o back.png
grep -qF -- "--pixels-per-degree does not apply to --decode" err || fail "distance with --decode: $(cat err)"

# --- The distance reaches the modes that dither for the eye, and only them.
for mode in cut round ordered blue-noise; do
  run 0 "$P" --levels $mode photo.png plain.txt
  for options in "--pixels-per-degree 12" "--viewing-distance 80" "--pixel-pitch 0.2"; do
    # shellcheck disable=SC2086
    run 0 "$P" --levels $mode $options photo.png told.txt
    same plain.txt told.txt "$mode with $options"
  done
done
# Either option alone keeps the other's default: all three are the default.
run 0 "$P" --levels best --viewing-distance 35 photo.png a.txt
run 0 "$P" --levels best --pixel-pitch 0.3 photo.png b.txt
run 0 "$P" --levels best --viewing-distance 35 --pixel-pitch 0.3 photo.png c.txt
same a.txt b.txt "the default pitch"
same a.txt c.txt "the default distance"
# Told no distance, best optimises the range, not the default distance.
run 0 "$P" --levels best photo.png range.txt
cmp -s a.txt range.txt && fail "best without a distance is best at 35 cm"
# Diffusion where nothing dithered beats round is round.
run 0 "$P" --levels round photo.png round.txt
run 0 "$P" --levels diffusion --pixels-per-degree 10 photo.png d10.txt
same round.txt d10.txt "diffusion at 10 px/degree"
# Best told another distance chooses other levels (that each is best seen
# from its own distance, the quantisers' tests hold) and reports there.
run 0 "$P" --levels best --pixels-per-degree 15 photo.png near.txt
run 0 "$P" --levels best --pixels-per-degree 40 photo.png far.txt
report_of() {  # report_of OPTIONS...: the report line of photo.png
  "$P" --report "$@" photo.png /dev/null 2>&1
}
mean_of() { sed -n 's/.*: mean=\([0-9.]*\) .*/\1/p'; }
near=$(report_of --levels best --pixels-per-degree 15 | mean_of)
[ -n "$near" ] || fail "no report of best"
report_of --levels best --pixels-per-degree 15 | grep -q " ppd=15$" || fail "report not at 15"
cmp -s near.txt far.txt && fail "best at 15 and 40 px/degree wrote the same"

# --- --report: one line a picture, in the one form.
run 0 "$P" --levels diffusion --report --viewing-distance 70 photo.png r.txt
grep -qE '^panelconv: report: photo\.png: mean=[0-9]+\.[0-9]{2} p95=[0-9]+\.[0-9]{2} ppd=40\.73$' err ||
  fail "report line: $(cat err)"
[ "$(wc -l <err)" = 1 ] || fail "report of one picture: $(cat err)"
run 0 "$P" --report photo.png r.txt
grep -qE '^panelconv: report: photo\.png: mean=[0-9.]+ p95=[0-9.]+ ppd=20\.36$' err ||
  fail "report at the default: $(cat err)"
# The figure is the error against the picture: a picture of shown levels
# has none.
/usr/bin/python3 -c '
from PIL import Image
Image.new("RGB", (98, 67), (17 * 3, 17 * 9, 17 * 14)).save("shown.png")'
run 0 "$P" --report --levels best shown.png s.txt
stderr_is "panelconv: report: shown.png: mean=0.00 p95=0.00 ppd=20.36"

# --- --max-error: fails like a bad source; the target is left as it was.
echo before >kept.txt
run 1 "$P" --levels cut --max-error 0.5 photo.png kept.txt
one_line_error
grep -qE '^panelconv: photo\.png: visible error mean=[0-9.]+ is above --max-error 0\.5$' err ||
  fail "max-error message: $(cat err)"
[ "$(cat kept.txt)" = before ] || fail "--max-error replaced its target"
run 0 "$P" --levels best --max-error 50 photo.png kept.txt
[ "$(cat kept.txt)" != before ] || fail "--max-error 50 refused a picture"
# In a batch the others are still written.
mkdir batch
run 1 "$P" --max-error 0.5 --levels best -o batch shown.png photo.png
[ -s batch/shown.txt ] || fail "the batch did not write the good source"
[ ! -e batch/photo.txt ] || fail "the batch wrote the source above --max-error"
grep -q "photo.png: visible error" err || fail "batch max-error message: $(cat err)"

# Any frame above it fails the whole animation: none of its files is written.
mkdir frames
run 1 "$P" --frames --levels diffusion --max-error 0.1 --preview frames/p.png moving.gif frames/f.txt
grep -qE '^panelconv: moving\.gif#0: visible error mean=[0-9.]+ is above --max-error 0\.1$' err ||
  fail "max-error of a frame: $(cat err)"
[ -z "$(ls frames)" ] || fail "--max-error left frame files: $(ls frames)"

# --- --error-map: a 98 x 67 PNG; with --frames one a frame.
run 0 "$P" --levels diffusion --error-map map.png photo.png m.txt
/usr/bin/python3 -c '
from PIL import Image
im = Image.open("map.png"); assert im.size == (98, 67), im.size' || fail "error map's size"

# --- Still parts stay still: the dot moves, all else is still.
for mode in diffusion best; do
  run 0 "$P" --frames --levels $mode --report --error-map fmap.png moving.gif f.txt
  [ "$(grep -c "^panelconv: report: moving.gif#" err)" = 4 ] || fail "$mode: a line a frame: $(cat err)"
  grep -q "moving.gif#0: .*ppd=20.36$" err || fail "$mode: the first frame has no share: $(cat err)"
  for i in 1 2 3; do
    share=$(sed -n "s/.*moving.gif#$i: .* still-changed=\\([0-9.]*\\)%\$/\\1/p" err)
    [ -n "$share" ] || fail "$mode frame $i: no still-changed: $(cat err)"
    awk -v s="$share" 'BEGIN { exit !(s <= 1) }' || fail "$mode frame $i: $share% of the still pixels changed"
  done
  for i in 000 001 002 003; do
    [ -s "fmap-$i.png" ] || fail "$mode: no error map fmap-$i.png"
  done
done

finish
