#!/usr/bin/env bash
# The preview on a real display at the scale factors desktops offer: at
# each of them every dot cell of the preview takes the same whole number of
# device pixels, with a dot and a gap of one size each, where plain scaling
# made rows of 1 and 2 pixel gaps in turn at 1.5.
#   dot_cells_test.sh PANELCONV_GUI [SCALE...]   (default 1 1.25 1.5 2)
set -euo pipefail
gui=$1
shift
scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(1 1.25 1.5 2)
# Room for the window at twice the scale.
export XSESSION_SCREEN=${XSESSION_SCREEN:-1600x1200}
source "$(dirname "$0")/xsession.sh"
for tool in /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "SKIP: python3-pil is not installed"; exit 77; }

# A picture whose dots all light: every cell shows dot and gap.
convert -size 98x67 xc:white "BMP3:$work/white.bmp"

for scale in "${scales[@]}"; do
  QT_SCALE_FACTOR=$scale start_gui "$gui"
  choose s "$work/white.bmp"
  xdotool key --clearmodifiers alt+c  # no target: the preview only
  sleep 0.8
  import -window root "$work/shot.png"
  read -r cx cy < <(client_origin "$win")
  # The dots' columns and rows, from a band through the preview's middle.
  /usr/bin/python3 - "$work/shot.png" "$cx" "$cy" "$scale" <<'EOF' || fail "at scale $scale the dot cells are uneven"
import math, sys
from PIL import Image
shot, cx, cy, scale = Image.open(sys.argv[1]).convert("RGB"), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
x0, y0 = cx + math.floor(216 * scale), cy + math.floor(24 * scale)
w, h = math.floor(392 * scale), math.floor(335 * scale)
lit = lambda p: p[0] > 128 and p[1] > 128 and p[2] > 128

def runs(line):
    """Lengths of the lit and the dark runs, from the first lit pixel on."""
    out, start = [], None
    for i, on in enumerate(line):
        if start is None:
            if on:
                start, cur, n = i, True, 0
            else:
                continue
        if on == cur:
            n += 1
        else:
            out.append((cur, n))
            cur, n = on, 1
    out.append((cur, n))
    return start, out

def check(name, line, cells, side):
    start, rs = runs(line)
    if start is None:
        sys.exit(f"{name}: no dots at all")
    dots = [n for on, n in rs if on]
    gaps = [n for on, n in rs[:-1] if not on] + ([rs[-1][1]] if not rs[-1][0] else [])
    cell = math.floor(side * scale + 1e-6)
    print(f"scale {scale} {name}: {len(dots)} dots of {sorted(set(dots))}, gaps {sorted(set(gaps[:-1]))}, first at {start}")
    if len(dots) != cells:
        sys.exit(f"{name}: {len(dots)} dots, not {cells}")
    if len(set(dots)) != 1 or len(set(gaps[:-1])) != 1:
        sys.exit(f"{name}: dots {dots}, gaps {gaps}")
    if dots[0] + gaps[0] != cell or gaps[0] < 1:
        sys.exit(f"{name}: cells of {dots[0]} + {gaps[0]} device pixels, not {cell}")

mid_y = y0 + int(h * 0.5)
# A horizontal line through a dot row: find one that is lit.
for dy in range(0, math.ceil(5 * scale)):
    line = [lit(shot.getpixel((x, mid_y + dy))) for x in range(x0, x0 + w)]
    if any(line):
        break
check("columns", line, 98, 4)
mid_x = x0 + int(w * 0.5)
for dx in range(0, math.ceil(4 * scale)):
    line = [lit(shot.getpixel((mid_x + dx, y))) for y in range(y0, y0 + h)]
    if any(line):
        break
check("rows", line, 67, 5)
EOF
  close_gui
done
echo PASS
