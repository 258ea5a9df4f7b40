#!/usr/bin/python3
"""Sizes of --compress rle beside raw (9,849 bytes), zlib (level 9) and
LZ4 (lz4 -12, its frame format, as the anchors), on flat-colour art drawn
here (a logo of three flat colours with a one-pixel outline and a line of
text; a UI mock of flat panels with text), the project's own pictures and
the examples' art, and a photo. No picture here was used to tune the
encoder (it has no parameters); each is converted with the defaults.

    bench/compress_sizes.py PANELCONV
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def drawn(work):
    """The flat-colour art of the goals, drawn at the panel's size."""
    font = ImageFont.truetype(FONT, 11) if os.path.exists(FONT) else ImageFont.load_default()
    logo = Image.new("RGB", (98, 67), "white")
    d = ImageDraw.Draw(logo)
    d.ellipse((8, 6, 40, 38), fill="#d02020", outline="black")
    d.rectangle((48, 8, 88, 36), fill="#2040c0", outline="black")
    d.text((10, 46), "ACME Corp", fill="black", font=font)
    ui = Image.new("RGB", (98, 67), "#202830")
    d = ImageDraw.Draw(ui)
    d.rectangle((0, 0, 97, 12), fill="#3060a0")
    d.text((3, 0), "Settings", fill="white", font=font)
    for i, label in enumerate(("Volume", "Light")):
        y = 18 + 22 * i
        d.rectangle((4, y, 93, y + 17), fill="#e0e0e0", outline="#808080")
        d.text((8, y + 2), label, fill="black", font=font)
        d.rectangle((60, y + 5, 88, y + 11), fill="#40a040")
    paths = []
    for name, im in (("drawn-logo.png", logo), ("drawn-ui.png", ui)):
        path = os.path.join(work, name)
        im.save(path)
        paths.append(path)
    return paths


def lz4_size(raw, work):
    path = os.path.join(work, "raw.bin")
    with open(path, "wb") as f:
        f.write(raw)
    out = subprocess.run(["lz4", "-12", "-c", "-q", path], capture_output=True, check=True).stdout
    return len(out)


def main(panelconv):
    work = tempfile.mkdtemp()
    try:
        pictures = drawn(work) + [
            os.path.join(ROOT, "examples/firmware/art/logo.png"),
            os.path.join(ROOT, "examples/make/art/logo.png"),
            os.path.join(ROOT, "examples/make/art/icon.png"),
            os.path.join(ROOT, "samples/bounce.gif"),
            os.path.join(ROOT, "samples/sample.bmp"),
            os.path.join(ROOT, "samples/coffee.png"),
        ]
        have_lz4 = shutil.which("lz4") is not None
        print(f"{'picture':32} {'raw':>6} {'rle':>6} {'x':>6} {'zlib-9':>7} {'lz4-12':>7}")
        for picture in pictures:
            raw_path = os.path.join(work, "p.bin")
            rle_path = os.path.join(work, "p.rle")
            subprocess.run([panelconv, "--format", "binary", picture, raw_path], check=True)
            subprocess.run([panelconv, "--format", "binary", "--compress", "rle", picture, rle_path],
                           check=True)
            raw = open(raw_path, "rb").read()
            rle = os.path.getsize(rle_path)
            z = len(zlib.compress(raw, 9))
            l4 = lz4_size(raw, work) if have_lz4 else "-"
            name = os.path.relpath(picture, ROOT) if picture.startswith(ROOT) else os.path.basename(picture)
            print(f"{name:32} {len(raw):6} {rle:6} {len(raw) / rle:6.1f} {z:7} {l4:>7}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main(sys.argv[1])
