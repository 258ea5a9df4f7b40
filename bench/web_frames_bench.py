#!/usr/bin/python3
"""The page's --frames beside the native command line, in the same run.

  web_frames_bench.py SITE NATIVE_BUILD

In Debian's headless Chromium: from the "Convert every frame" box being
ticked to every frame converted in the page's WebAssembly core (the frames'
bytes and levels kept for the preview and the downloads), best of 3; beside
it NATIVE_BUILD/cli/panelconv --frames --format c on the same file and
options, file to file, best of 3. The animations, each with --fit:
  - the anchor of the frames' bound: 100 frames of 480 x 480, each all new
    (tests/data/frames/make_frames.py, as bench/frames_bench.sh makes it);
  - 1,000 one-pixel frames on 1024 x 1024, within the bound;
  - kept out of any tuning: 60 frames of 480 x 360 panning across
    bench/photos/coffee.png (a GIF of 256 colours, made with Pillow).
A measurement, not a test: it asserts nothing.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "data", "frames"))
from pagedriver import Page, Server  # noqa: E402
import make_frames as m  # noqa: E402

RUNS = 3


def one_pixel_gif(name, w, h, n):
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    for i in range(n):
        out += b"\x21\xf9\x04\x04\x01\x00\x00\x00\x2c"
        out += struct.pack("<HHHHB", i * 37 % w, i * 91 % h, 1, 1, 0) + b"\x02\x02\x0c\x01\x00"
    with open(name, "wb") as f:
        f.write(out + b";")


def main():
    site, native = sys.argv[1:3]
    panelconv = os.path.join(native, "cli", "panelconv")
    work = tempfile.mkdtemp(prefix="panelconv-web-frames-bench-")
    real = os.path.join(work, "real-480.gif")
    full = [m.frame(0, 0, 480, 480, lambda x, y, i=i: 1 + (x // 16 + y // 16 + i) % 15, disposal=1)
            for i in range(100)]
    m.write(real, m.gif(480, 480, full))
    pixels = os.path.join(work, "pixels-1024.gif")
    one_pixel_gif(pixels, 1024, 1024, 1000)
    coffee = Image.open(os.path.join(ROOT, "bench", "photos", "coffee.png")).convert("RGB")
    coffee = coffee.resize((960, 720))
    pans = [coffee.crop((8 * i, 6 * i, 8 * i + 480, 6 * i + 360)) for i in range(60)]
    pan = os.path.join(work, "coffee-pan.gif")
    pans[0].save(pan, save_all=True, append_images=pans[1:], duration=40, loop=0)

    server = Server(site)
    page = Page(server.url)
    print(f"{'animation':48} {'page':>9} {'native':>9}")
    try:
        for label, path in (("anchor: 100 frames of 480 x 480, each all new", real),
                            ("1,000 one-pixel frames on 1024 x 1024", pixels),
                            ("60 frames of 480 x 360 panning a photo (untuned)", pan)):
            page.set_options(placement="fit")
            page.js("const f = document.getElementById('frames'); if (f.checked) f.click()")
            page.choose(path)
            best_page = 1e9
            for _ in range(RUNS):
                page.js("const f = document.getElementById('frames'); if (f.checked) f.click()")
                page.settle()
                page.js("window.panelconv.frames = null; document.getElementById('frames').click()")
                page.wait(lambda: page.js("return window.panelconv.frames") is not None, "the frames", 300)
                best_page = min(best_page, page.js("return window.panelconv.frames.ms"))
            best_native = 1e9
            for _ in range(RUNS):
                start = time.monotonic()
                subprocess.run([panelconv, "--frames", "--fit", "--format", "c", path,
                                os.path.join(work, "out.c")], check=True)
                best_native = min(best_native, (time.monotonic() - start) * 1000)
            print(f"{label:48} {best_page:7.0f} ms {best_native:7.0f} ms")
    finally:
        page.close()
        server.close()


if __name__ == "__main__":
    main()
