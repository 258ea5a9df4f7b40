#!/usr/bin/python3
"""Writes the WebP and GIF pictures the tests of decoding a part (a crop's
rows and columns alone) compare with their whole decode: larger than the
panel and of odd sizes, so that a part can begin off libwebp's 2 x 2
colour grid and its macroblocks, and end inside the picture; lossy with
and without alpha, lossless, and GIFs stored in order, interlaced, and as
a frame placed off the screen's corner with a transparent index; and
interlaced PNGs (written by ImageMagick, as Pillow writes none), RGB and a
palette with transparency; and a progressive JPEG whose coefficients' last
bits are never sent (by make_jpegs.c), which libjpeg-turbo smooths over
two blocks on every side. No part of panelconv is involved. Run once from
this folder (needs Pillow, ImageMagick and scikit-image's sample photos);
the results are committed.

    /usr/bin/python3 make_parts.py
"""
import io
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image
from skimage import data as samples

HERE = os.path.dirname(os.path.abspath(__file__))
os.chdir(HERE)

PHOTO = Image.fromarray(samples.coffee()).resize((301, 203), Image.LANCZOS)
SMALL = PHOTO.resize((151, 103), Image.LANCZOS)


def with_alpha(im):
    # Alpha that changes along both directions, down to 0 and up to 255.
    w, h = im.size
    y, x = np.mgrid[0:h, 0:w]
    alpha = ((x * 7 + y * 5) % 256).astype(np.uint8)
    rgba = im.convert("RGBA")
    rgba.putalpha(Image.fromarray(alpha))
    return rgba


PHOTO.save("webp/part-lossy.webp", quality=80, method=4)
with_alpha(PHOTO).save("webp/part-lossy-alpha.webp", quality=80, method=4)
with_alpha(SMALL).save("webp/part-lossless-alpha.webp", lossless=True)


def gif(im, interlace, transparency=None):
    out = io.BytesIO()
    options = {"interlace": interlace, "optimize": False}
    if transparency is not None:
        options["transparency"] = transparency
    im.quantize(colors=200).save(out, "GIF", **options)
    return bytearray(out.getvalue())


def image_descriptor(data):
    # The first image descriptor's offset, past the screen's table and the
    # extensions.
    at = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += 1 + data[at]
        at += 1
    assert data[at] == 0x2C
    return at


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write("gif/part.gif", gif(PHOTO, False))
interlaced = gif(PHOTO, True)
assert interlaced[image_descriptor(interlaced) + 9] & 0x40
write("gif/part-interlaced.gif", interlaced)
# The frame 5 pixels right of and 7 below the screen's corner, on a screen
# larger than it, with index 3 transparent.
offset = gif(SMALL, True, transparency=3)
d = image_descriptor(offset)
offset[6:10] = (163).to_bytes(2, "little") + (121).to_bytes(2, "little")
offset[d + 1:d + 5] = (5).to_bytes(2, "little") + (7).to_bytes(2, "little")
write("gif/part-offset-transparent.gif", offset)

# Interlaced PNGs, 151 x 103: every pass holds rows of any part.
os.makedirs("png", exist_ok=True)
SMALL.save("png/part.png")
SMALL.quantize(colors=60).save("png/part-palette.png", transparency=7)
for name in ("part", "part-palette"):
    subprocess.run(["convert", f"png/{name}.png", "-interlace", "PNG",
                    f"PNG8:png/{name}-interlaced.png" if name == "part-palette"
                    else f"png/{name}-interlaced.png"], check=True)
    os.remove(f"png/{name}.png")

# 4:2:0, 163 x 121: parts whose margin begins off the picture's left edge.
with tempfile.TemporaryDirectory() as scratch:
    tool = os.path.join(scratch, "make_jpegs")
    subprocess.run(["cc", "-O2", "-o", tool, "make_jpegs.c", "-ljpeg"], check=True)
    ppm = os.path.join(scratch, "large.ppm")
    PHOTO.resize((163, 121), Image.LANCZOS).save(ppm)
    subprocess.run([tool, "progressive-unrefined", ppm, "jpeg/part-unrefined.jpg"], check=True)
