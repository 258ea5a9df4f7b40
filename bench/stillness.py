#!/usr/bin/python3
"""Still parts of an animation staying still, for diffusion and best: on
samples/bounce.gif and on a photo with a small ball moving across it, at
15 and 40 px/degree and without a distance, the largest share of the still
pixels (prepared colour exactly that of the frame before) whose levels
changed, and the largest ratio of a frame's visible error to that of the
same frame converted alone. Goals: at most 1 % and 1.1 times.

  /usr/bin/python3 bench/stillness.py --levels-tool BUILD/bench/levels_tool
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageSequence

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quality  # noqa: E402


def gif_frames(path):
    with Image.open(path) as im:
        return [np.asarray(f.convert("RGB")) for f in ImageSequence.Iterator(im)]


def moving_ball(photo):
    """Twelve frames of PHOTO with a ball of radius 5 crossing it."""
    base = quality.read_rgb(photo)
    yy, xx = np.mgrid[0:quality.H, 0:quality.W]
    frames = []
    for i in range(12):
        f = base.copy()
        cx, cy = 10 + 7 * i, 30 + int(10 * np.sin(i / 2))
        f[(xx - cx) ** 2 + (yy - cy) ** 2 <= 25] = (230, 40, 40)
        frames.append(f)
    return frames


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--levels-tool", required=True)
    args = ap.parse_args()
    tool = os.path.abspath(args.levels_tool)
    animations = {
        "bounce.gif": gif_frames(os.path.join(HERE, "..", "samples", "bounce.gif")),
        "ball on coffee": moving_ball(os.path.join(quality.PHOTO_DIR, "coffee.png")),
    }
    ok = True
    print(f"{'animation':<16}{'mode':<11}{'px/deg':<8}{'still changed':>14}"
          f"{'error / alone':>15}{'ms a frame':>12}")
    with tempfile.TemporaryDirectory() as work:
        src, dst = os.path.join(work, "in.rgb"), os.path.join(work, "out.rgb")
        for name, frames in animations.items():
            with open(src, "wb") as f:
                for rgb in frames:
                    f.write(np.ascontiguousarray(rgb).tobytes())
            for mode in ["diffusion", "best"]:
                for ppd in ["range", "15", "40"]:
                    measure = "20.36" if ppd == "range" else ppd
                    done = subprocess.run([tool, mode, ppd, src, dst, measure, "frames"],
                                          capture_output=True, text=True, check=True)
                    rows = [list(map(float, line.split()))
                            for line in done.stdout.strip().split("\n")]
                    # seconds (alone and in turn), mean in turn, mean alone, still-changed %
                    changed = max(r[3] for r in rows[1:])
                    ratio = max(r[1] / r[2] for r in rows if r[2] > 0)
                    ms = max(r[0] for r in rows) * 1000 / 2
                    print(f"{name:<16}{mode:<11}{ppd:<8}{changed:13.2f}%{ratio:15.3f}{ms:12.1f}")
                    ok &= changed <= 1 and ratio <= 1.1
    print("PASS" if ok else "FAIL", "at most 1 % of still pixels changed, error at most 1.1 x alone")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
