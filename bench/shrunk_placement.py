#!/usr/bin/python3
"""A JPEG decoded shrunk against the same pixels as PNG, measured by hand
(not a test):

    bench/shrunk_placement.py [build/ci/cli/panelconv [ANCHOR_PANELCONV]]

panelconv reads a large JPEG for --fit and --fill shrunk by libjpeg's DCT
scaling (1/2 to 1/8), a PNG at its full size. Placed in the source's own
pixels, both land alike: the share of panel pixels whose three channels
agree within one level is printed for --levels round (the goal: 97 % or
more, and no row shifted) and for --levels diffusion, whose error spreads
any difference further. ANCHOR_PANELCONV, another build (say today's main
before the change), is measured beside it in the same run.

The photos are Debian python3-skimage's samples, cover-scaled with Pillow's
Lanczos filter to 640 x 427, 1000 x 700 and 4000 x 3000, written as JPEG
at quality 90 and decoded by Pillow (libjpeg-turbo, as panelconv) to PNG;
none of them was used to tune anything. Needs python3-pil, python3-numpy
and python3-skimage; call it with /usr/bin/python3.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(HERE, "..", "build", "ci", "cli", "panelconv"))
ANCHOR = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
DATA = "/usr/lib/python3/dist-packages/skimage/data"
PHOTOS = ["astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg",
          "hubble_deep_field.jpg", "retina.jpg"]
SIZES = [(640, 427), (1000, 700), (4000, 3000)]
PW, PH = 98, 67


def levels(text):
    """The panel's levels (67 x 98 x 3) that a panel data text spells."""
    rows = text.split(b"\r\n")[:PH]
    out = np.zeros((PH, PW, 3), np.int32)
    for y, row in enumerate(rows):
        b = [int(lit[2:4], 16) for lit in row.split(b",")[:PW // 2 * 3]]
        nib = []
        for v in b:
            nib += [v >> 4, v & 15]
        out[y] = (15 - np.array(nib, np.int32)).reshape(PW, 3)
    return out


def run(tool, source, *options):
    return levels(subprocess.run([tool, *options, source], check=True,
                                 capture_output=True).stdout)


def cover(img, w, h):
    """IMG scaled to cover W x H and centred, as a photo is cropped."""
    sw, sh = img.size
    s = max(w / sw, h / sh)
    big = img.resize((max(w, round(sw * s)), max(h, round(sh * s))), Image.LANCZOS)
    x, y = (big.size[0] - w) // 2, (big.size[1] - h) // 2
    return big.crop((x, y, x + w, y + h))


def agreement(a, b):
    near = (np.abs(a - b) <= 1).all(axis=2)
    return near.mean(), near.mean(axis=1).min()


def main():
    tools = [("panelconv", TOOL)] + ([("anchor", ANCHOR)] if ANCHOR else [])
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name in PHOTOS:
            photo = Image.open(os.path.join(DATA, name)).convert("RGB")
            for w, h in SIZES:
                jpg, png = os.path.join(tmp, "p.jpg"), os.path.join(tmp, "p.png")
                cover(photo, w, h).save(jpg, quality=90)
                Image.open(jpg).convert("RGB").save(png)
                for placement in ("--fit", "--fill"):
                    for mode in ("round", "diffusion"):
                        for label, tool in tools:
                            a = run(tool, jpg, placement, "--levels", mode)
                            b = run(tool, png, placement, "--levels", mode)
                            share, worst_row = agreement(a, b)
                            results.setdefault((label, w, placement, mode), []).append(
                                (name, share, worst_row))
    print("share of panel pixels within one level, JPEG decoded shrunk vs the same "
          "pixels as PNG (worst row in brackets)")
    for (label, w, placement, mode), rows in sorted(results.items()):
        h = dict(SIZES)[w]
        shares = [r[1] for r in rows]
        cells = "  ".join(f"{n.split('.')[0]} {s * 100:.1f} ({r * 100:.0f})" for n, s, r in rows)
        print(f"{label:9} {w}x{h} {placement:6} {mode:9} min {min(shares) * 100:5.1f} % "
              f"mean {np.mean(shares) * 100:5.1f} %   {cells}")


if __name__ == "__main__":
    main()
