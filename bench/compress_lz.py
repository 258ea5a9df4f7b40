#!/usr/bin/python3
"""Whether a row-limited LZ earns a place beside --compress rle: its sizes
beside rle, raw (9,849 bytes), zlib -9 and lz4 -12 (the anchors, over the
whole picture), on the flat art of bench/compress_sizes.py, the project's
pictures and photos, and on pictures drawn here for this measurement alone
(kept out of any tuning; the method has no parameters to tune).

The LZ (bench/rowlz/rowlz_decode.c) is rle's packets plus a copy of pixel
pairs from elsewhere in the one row buffer: this row's pairs already
decoded, or the row above's from the pair being written on. Its streams
are parsed optimally per row; so that the gain of the copies is told apart
from that of the parse, rle's own packets parsed the same way ("rle opt")
are given too. Every LZ stream is decoded back by the C decoder, compiled
here, and must give the raw bytes; its Thumb-2 size at -Os is printed.

    bench/compress_lz.py PANELCONV
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compress_sizes import FONT, drawn, lz4_size  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DECODER = os.path.join(ROOT, "bench", "rowlz", "rowlz_decode.c")
ROW, ROWS, PAIRS = 147, 67, 49


def encode_row(cur, above, copies):
    """The cheapest packets for one row: cur and above are lists of 49
    pairs (above None in the first row); COPIES allows the copy packet."""
    best = [0] * (PAIRS + 1)
    how = [None] * PAIRS
    for j in range(PAIRS - 1, -1, -1):
        left = PAIRS - j
        options = []
        for n in range(1, left + 1):
            options.append((1 + 3 * n + best[j + n], ("lit", n)))
        run = 1
        while run < left and cur[j + run] == cur[j]:
            run += 1
        for n in range(1, run + 1):
            options.append((4 + best[j + n], ("run", n)))
        if above is not None:
            keep = 0
            while keep < left and cur[j + keep] == above[j + keep]:
                keep += 1
            for n in range(1, keep + 1):
                options.append((1 + best[j + n], ("keep", n)))
        if copies:
            longest, source = 0, None
            for s in range(PAIRS):
                if s == j or (s > j and above is None):
                    continue
                m = 0
                if s < j:
                    while m < left and cur[s + m] == cur[j + m]:
                        m += 1
                else:
                    while m < left and s + m < PAIRS and above[s + m] == cur[j + m]:
                        m += 1
                if m > longest:
                    longest, source = m, s
            for n in range(1, longest + 1):
                options.append((2 + best[j + n], ("copy", n, source)))
        best[j], how[j] = min(options, key=lambda o: o[0])
    out = bytearray()
    j = 0
    while j < PAIRS:
        kind, n = how[j][0], how[j][1]
        if kind == "lit":
            out.append(n - 1)
            for p in cur[j:j + n]:
                out += bytes(p)
        elif kind == "run":
            out.append(0x40 + n - 1)
            out += bytes(cur[j])
        elif kind == "keep":
            out.append(0x80 + n - 1)
        else:
            out += bytes((0xC0 + n - 1, how[j][2]))
        j += n
    return out


def encode(raw, copies, method):
    rows = [[tuple(raw[y * ROW + 3 * i:y * ROW + 3 * i + 3]) for i in range(PAIRS)] for y in range(ROWS)]
    out = bytearray([method])
    for y in range(ROWS):
        out += encode_row(rows[y], rows[y - 1] if y else None, copies)
    # Raw behind method 0 where that is smaller, as rle does.
    return out if len(out) < 1 + len(raw) else bytes([0]) + raw


def own_pictures(work):
    """Drawn here for this measurement, never looked at while writing the
    method: a thermostat's screen, a bar chart, a menu of small text, and
    the bench's logo dithered by diffusion."""
    font = ImageFont.truetype(FONT, 11) if os.path.exists(FONT) else ImageFont.load_default()
    big = ImageFont.truetype(FONT, 26) if os.path.exists(FONT) else font
    pictures = []
    t = Image.new("RGB", (98, 67), "#101820")
    d = ImageDraw.Draw(t)
    d.text((6, 8), "21.5°", fill="#ffb000", font=big)
    d.rectangle((4, 50, 93, 60), outline="#606060")
    d.rectangle((5, 51, 60, 59), fill="#e04010")
    d.ellipse((78, 6, 92, 20), outline="#40c0ff")
    pictures.append(("own: thermostat", t, []))
    c = Image.new("RGB", (98, 67), "white")
    d = ImageDraw.Draw(c)
    for y in range(6, 62, 11):
        d.line((10, y, 95, y), fill="#c8c8c8")
    for i, h in enumerate((20, 35, 28, 50, 42, 15, 38)):
        d.rectangle((14 + 11 * i, 61 - h, 21 + 11 * i, 61), fill=("#2060c0", "#e08020")[i % 2])
    d.line((10, 2, 10, 61), fill="black")
    d.line((10, 61, 95, 61), fill="black")
    pictures.append(("own: bar chart", c, []))
    m = Image.new("RGB", (98, 67), "#f4f4f4")
    d = ImageDraw.Draw(m)
    for i, label in enumerate(("Network", "Display", "Sound", "Battery", "About")):
        y = 1 + 13 * i
        if i == 1:
            d.rectangle((0, y, 97, y + 12), fill="#3070d0")
        d.text((4, y), label, fill="white" if i == 1 else "#202020", font=font)
        d.text((86, y), ">", fill="white" if i == 1 else "#909090", font=font)
    pictures.append(("own: menu", m, []))
    pictures.append(("own: logo, diffusion", os.path.join(work, "drawn-logo.png"), ["--levels", "diffusion"]))
    pictures.append(("own: rocket photo, fill", os.path.join(ROOT, "bench/photos/rocket.png"), ["--fill"]))
    pictures.append(("own: chelsea photo, fill", os.path.join(ROOT, "bench/photos/chelsea.png"), ["--fill"]))
    out = []
    for name, picture, argv in pictures:
        if not isinstance(picture, str):
            path = os.path.join(work, name.split(": ")[1].replace(" ", "-") + ".png")
            picture.save(path)
            picture = path
        out.append((name, picture, argv))
    return out


def main(panelconv):
    work = tempfile.mkdtemp()
    try:
        check = os.path.join(work, "rowlz")
        subprocess.run(["cc", "-O2", "-std=c89", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                        "-DROWLZ_MAIN", DECODER, "-o", check], check=True)
        code = "-"
        if shutil.which("arm-none-eabi-gcc"):
            obj = os.path.join(work, "rowlz.o")
            subprocess.run(["arm-none-eabi-gcc", "-mcpu=cortex-m3", "-mthumb", "-Os", "-std=c89",
                            "-pedantic-errors", "-Wall", "-Wextra", "-Werror", "-c", DECODER, "-o", obj],
                           check=True)
            size = subprocess.run(["arm-none-eabi-size", obj], capture_output=True, text=True, check=True)
            fields = size.stdout.splitlines()[1].split()
            code = int(fields[0]) + int(fields[1])
        named = [(os.path.relpath(p, ROOT) if p.startswith(ROOT) else os.path.basename(p), p, [])
                 for p in drawn(work)]
        named += [(os.path.relpath(p, ROOT), p, []) for p in (
            os.path.join(ROOT, "examples/firmware/art/logo.png"),
            os.path.join(ROOT, "examples/make/art/logo.png"),
            os.path.join(ROOT, "examples/make/art/icon.png"),
            os.path.join(ROOT, "samples/bounce.gif"),
            os.path.join(ROOT, "samples/sample.bmp"),
            os.path.join(ROOT, "samples/coffee.png"))]
        named += own_pictures(work)
        print(f"row-limited LZ decoder: {code} bytes of Thumb-2 at -Os (arm-none-eabi-size), "
              "state 12 bytes besides the row")
        print(f"{'picture':34} {'raw':>5} {'rle':>5} {'rle opt':>7} {'row LZ':>6} {'LZ/rle':>6} "
              f"{'zlib-9':>6} {'lz4-12':>6}")
        for name, picture, argv in named:
            raw_path, rle_path = os.path.join(work, "p.bin"), os.path.join(work, "p.rle")
            subprocess.run([panelconv, *argv, "--format", "binary", picture, raw_path], check=True)
            subprocess.run([panelconv, *argv, "--format", "binary", "--compress", "rle", picture, rle_path],
                           check=True)
            raw = open(raw_path, "rb").read()
            rle = os.path.getsize(rle_path)
            rle_opt = len(encode(raw, False, 1))
            lz = encode(raw, True, 2)
            back = subprocess.run([check], input=bytes(lz), capture_output=True)
            if back.returncode != 0 or back.stdout != raw:
                sys.exit(f"{name}: the row-limited LZ does not decode back to the raw bytes")
            print(f"{name:34} {len(raw):5} {rle:5} {rle_opt:7} {len(lz):6} {len(lz) / rle:6.2f} "
                  f"{len(zlib.compress(raw, 9)):6} {lz4_size(raw, work):6}")
        # An animation's frames, each compressed on its own, summed.
        gif = os.path.join(ROOT, "samples/bounce.gif")
        raw_path, rle_path = os.path.join(work, "all.bin"), os.path.join(work, "all.rle")
        subprocess.run([panelconv, "--frames", "--frames-layout", "one", "--format", "binary", gif, raw_path],
                       check=True)
        subprocess.run([panelconv, "--frames", "--frames-layout", "one", "--format", "binary",
                        "--compress", "rle", gif, rle_path], check=True)
        raw = open(raw_path, "rb").read()
        frames = [raw[i:i + ROW * ROWS] for i in range(0, len(raw), ROW * ROWS)]
        rle = os.path.getsize(rle_path)
        rle_opt = sum(len(encode(f, False, 1)) for f in frames)
        lz = sum(len(encode(f, True, 2)) for f in frames)
        z = sum(len(zlib.compress(f, 9)) for f in frames)
        l4 = sum(lz4_size(f, work) for f in frames)
        print(f"{f'bounce.gif, {len(frames)} frames':34} {len(raw):5} {rle:5} {rle_opt:7} {lz:6} "
              f"{lz / rle:6.2f} {z:6} {l4:6}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main(sys.argv[1])
