#!/usr/bin/python3
"""The web page's speed and size in Debian's headless Chromium, beside the
native command line in the same run.

  web_bench.py SITE NATIVE_BUILD [PHOTO...]

Makes a 4,000 x 3,000 (12-megapixel) baseline JPEG (quality 90, 4:2:0) of
each PHOTO (by default skimage's astronaut, and bench/photos/coffee.png,
which no tuning used) with ImageMagick, with a little grain so that it holds
as much detail as a camera's (about 2.4 MB), and of the same picture a
lossy WebP (quality 90) and a GIF (256 colours), and measures, for the
top-left placement (the defaults), and for the JPEG also for --fill
--levels diffusion:
  - from the JPEG being chosen to its preview painted: the first time in a
    fresh browser (cold, its libjpeg fetched then) and again in the same
    page (warm); goals 190 ms (top-left) and 390 ms (fill, diffusion);
  - the core alone, from the file's bytes to the panel data, in WebAssembly;
  - the native command line (NATIVE_BUILD/cli/panelconv) on the same JPEG
    and options, file to file.
And what a first JPEG makes the page fetch: every file, gzip -9, against
the goal of 500 KB. A measurement, not a test: it asserts nothing.
"""
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from pagedriver import Page, Server  # noqa: E402

WARM_RUNS = 7
SETS = [("top-left placement (defaults)", {}, [], 190),
        ("--fill --levels diffusion", {"placement": "fill", "levels": "diffusion"},
         ["--fill", "--levels", "diffusion"], 390)]
# Each kind of file: its ending and ImageMagick's options from the grainy
# 4000 x 3000 picture.
KINDS = {"baseline JPEG": (".jpg", ["-quality", "90", "-sampling-factor", "4:2:0"]),
         "lossy WebP": (".webp", ["-quality", "90"]),
         "GIF": (".gif", ["-dither", "None", "-colors", "256"])}
PHOTOS = ["/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
          os.path.join(ROOT, "bench", "photos", "coffee.png")]


def gzipped(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def main():
    site, native = sys.argv[1:3]
    photos = sys.argv[3:] or PHOTOS
    work = tempfile.mkdtemp(prefix="panelconv-web-bench-")
    server = Server(site)
    made = {}

    def picture(photo, kind):
        # Each photo 4000 x 3000 with grain, once, as each kind of file.
        if (photo, kind) not in made:
            grainy = os.path.join(work, "grainy.png")
            if not any(p == photo for p, _ in made):
                subprocess.run(["convert", photo, "-resize", "4000x3000!", "-attenuate", "0.3",
                                "+noise", "Gaussian", grainy], check=True)
            big = os.path.join(work, f"big-{len(made)}{KINDS[kind][0]}")
            subprocess.run(["convert", grainy, *KINDS[kind][1], big], check=True)
            print(f"\n{os.path.basename(photo)} as a 4000 x 3000 {kind}, "
                  f"{os.path.getsize(big):,} bytes")
            made[photo, kind] = big
        return made[photo, kind]

    try:
        for photo, kind, label, options, argv, goal in [
                (photo, kind, *row) for photo in photos for kind in KINDS for row in SETS
                if kind == "baseline JPEG" or not row[1]]:
            big = picture(photo, kind)
            full = {"placement": "crop", "crop": (0, 0), "background": None,
                    "levels": "cut", **options}
            page = Page(server.url)
            try:
                page.set_options(**full)
                page.choose(big)
                cold = page.js("return window.panelconv.timings.at(-1)")
                fetched = page.js("return [location.pathname.split('/').pop() || 'index.html',"
                                  " ...performance.getEntriesByType('resource')"
                                  ".map(e => e.name.split('/').pop())]")
                warm = []
                for _ in range(WARM_RUNS):
                    page.choose(big)
                    warm.append(page.js("return window.panelconv.timings.at(-1)")["total"])
                step = {"placement": full["placement"], "crop": "0,0", "background": "",
                        "levels": full["levels"]}
                core = page.js("return window.panelconv.timePass(arguments[0], arguments[1])",
                               step, WARM_RUNS)
            finally:
                page.close()
            cli = []
            for _ in range(WARM_RUNS):
                started = time.monotonic()
                subprocess.run([os.path.join(native, "cli", "panelconv"), *argv, big,
                                os.path.join(work, "big.txt")], check=True)
                cli.append((time.monotonic() - started) * 1000)
            print(f"  {label}:")
            print(f"    chosen to preview painted, warm: median {statistics.median(warm):.0f} ms,"
                  f" best {min(warm):.0f} ms of {WARM_RUNS}  ("
                  f"{'goal' if kind == 'baseline JPEG' else 'the JPEG goal'} <= {goal} ms)")
            print(f"    chosen to preview painted, cold (first in a fresh page): "
                  f"{cold['total']:.0f} ms")
            print(f"    the core, file's bytes to panel data: best {core:.0f} ms of {WARM_RUNS}")
            print(f"    native panelconv, file to file: median {statistics.median(cli):.0f} ms, "
                  f"best {min(cli):.0f} ms of {WARM_RUNS}")
            if label.startswith("top-left") and photo == photos[0] and kind == "baseline JPEG":
                names = sorted(set(n for n in fetched if os.path.exists(os.path.join(site, n))))
                total = sum(gzipped(os.path.join(site, n)) for n in names)
                print(f"    fetched for a first JPEG: {', '.join(names)}: {total:,} bytes "
                      f"gzip -9 (goal < 500 KB)")
        whole = sorted(n for n in os.listdir(site))
        print(f"\nthe whole page, every file gzip -9: "
              f"{sum(gzipped(os.path.join(site, n)) for n in whole):,} bytes")
        for n in whole:
            path = os.path.join(site, n)
            print(f"  {n}: {os.path.getsize(path):,} bytes, gzip -9 {gzipped(path):,}")
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
