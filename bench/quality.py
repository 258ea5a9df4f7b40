#!/usr/bin/python3
"""Dithering quality of every --levels mode, beside ImageMagick, as the eye
sees it from each distance: S-CIELAB CIEDE2000 at 15, 20, 30 and 40 pixels
a degree over photos fitted to the panel (the bench photos, which the modes
were tuned on, and pictures kept out of the tuning), SSIM on L* as a second
measure that no mode optimises, and banding on a grey ramp, with the times
of the levels alone. Run by hand or through bench/quality.sh:

  /usr/bin/python3 bench/quality.py --tool BUILD/cli/panelconv
  /usr/bin/python3 bench/quality.py --make-photos   # rewrite bench/photos

The levels are chosen by BUILD/bench/levels_tool, which runs the library
panelconv links on raw pictures, so that a mode is measured at any distance
in one process. The anchor is ImageMagick's Floyd-Steinberg -remap onto
the panel's 4,096 colours, run in the same pass.

The metric (Zhang and Wandell, J. SID 5(1), 1997): sRGB to linear RGB, to
XYZ, to the opponent channels O1 O2 O3; each channel filtered by its sum of
Gaussians exp(-(x^2 + y^2) / (s ppd)^2), each Gaussian normalised to sum 1,
the weighted sum normalised to sum 1, kernels spanning at least 3 spreads
each side (ppd being the pixels per degree of each distance), edges padded by reflection (half-sample symmetric: d c b a | a b
c d); back to XYZ, to CIELAB (the sRGB white), and the mean CIEDE2000
against the same filtering of the original.

Banding: a grey ramp across the 98 columns, every row alike, whose stored
sRGB values go from 0.2 to 0.8 (51 to 204, the usual drawn gradient); for
each column, the mean of the output's linear light over the 67 rows, as
L*, against the L* of the input column's linear light; the largest
difference. (The ramp 0.2 to 0.8 in linear light is printed beside it.)
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
import scipy.ndimage as ndi
from skimage.color import deltaE_ciede2000

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTO_DIR = os.path.join(HERE, "photos")
W, H = 98, 67
DISTANCES = [15, 20, 30, 40]  # pixels per degree
MODES = ["cut", "round", "diffusion", "ordered", "blue-noise", "best"]

# Photos shipped with Debian's python3-skimage and python3-scipy, all public
# domain or CC0 (see photos/README.md).
SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
SOURCES = ["astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg",
           "hubble_deep_field.jpg", "retina.jpg", "ihc.png", "face"]

SRGB_TO_XYZ = np.array([[0.4124, 0.3576, 0.1805],
                        [0.2126, 0.7152, 0.0722],
                        [0.0193, 0.1192, 0.9505]])
XYZ_TO_OPP = np.array([[0.279, 0.720, -0.107],
                       [-0.449, 0.290, -0.077],
                       [0.086, -0.590, 0.501]])
OPP_TO_XYZ = np.linalg.inv(XYZ_TO_OPP)
WHITE = SRGB_TO_XYZ @ np.ones(3)
# (weight, spread in degrees) of each opponent channel's Gaussians.
FILTERS = [[(0.921, 0.0283), (0.105, 0.133), (-0.108, 4.336)],
           [(0.531, 0.0392), (0.330, 0.494)],
           [(0.488, 0.0536), (0.371, 0.386)]]


# --- Colour ---------------------------------------------------------------

def srgb_to_linear(u8):
    c = np.asarray(u8, dtype=np.float64) / 255
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(lin):
    lin = np.clip(lin, 0, 1)
    c = np.where(lin <= 0.0031308, lin * 12.92,
                 1.055 * lin ** (1 / 2.4) - 0.055)
    return np.clip(np.round(c * 255), 0, 255).astype(np.uint8)


def xyz_to_lab(xyz):
    t = xyz / WHITE
    d = 6 / 29
    f = np.where(t > d ** 3, np.cbrt(t), t / (3 * d * d) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16,
                     500 * (f[..., 0] - f[..., 1]),
                     200 * (f[..., 1] - f[..., 2])], axis=-1)


def lightness(y):
    return xyz_to_lab(np.stack([WHITE[0] * y, y, WHITE[2] * y], -1))[..., 0]


# --- S-CIELAB -------------------------------------------------------------

def gaussian_taps(spread_degrees, ppd):
    s = spread_degrees * ppd
    radius = math.ceil(3 * s)
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    g = np.exp(-(x * x) / (s * s))
    return g / g.sum()


def filter_channel(channel, terms, ppd):
    total = sum(w for w, _ in terms)
    out = np.zeros_like(channel)
    for weight, spread in terms:
        taps = gaussian_taps(spread, ppd)
        # Each 2-D Gaussian is separable; scipy's "reflect" is the
        # half-sample mirror, and repeats for kernels wider than the picture.
        f = ndi.correlate1d(channel, taps, axis=0, mode="reflect")
        f = ndi.correlate1d(f, taps, axis=1, mode="reflect")
        out += weight / total * f
    return out


def scielab_lab(rgb_u8, ppd):
    xyz = srgb_to_linear(rgb_u8) @ SRGB_TO_XYZ.T
    opp = xyz @ XYZ_TO_OPP.T
    filtered = np.stack([filter_channel(opp[..., c], FILTERS[c], ppd)
                         for c in range(3)], axis=-1)
    return xyz_to_lab(filtered @ OPP_TO_XYZ.T)


def scielab_delta_e(original_u8, result_u8, ppd):
    return float(np.mean(deltaE_ciede2000(scielab_lab(original_u8, ppd),
                                          scielab_lab(result_u8, ppd))))


# --- The second measure: SSIM on L* -----------------------------------------

def ssim_lightness(original_u8, result_u8):
    """Wang, Bovik, Sheikh and Simoncelli's SSIM (IEEE TIP 13(4), 2004) on
    CIELAB L*, with its Gaussian window of sigma 1.5 and its constants: a
    measure of structure that no mode of panelconv optimises, and that does
    not depend on the distance (1 is a perfect match)."""
    from skimage.metrics import structural_similarity
    def l_star(u8):
        return xyz_to_lab(srgb_to_linear(u8) @ SRGB_TO_XYZ.T)[..., 0]
    return float(structural_similarity(
        l_star(original_u8), l_star(result_u8), data_range=100,
        gaussian_weights=True, sigma=1.5, use_sample_covariance=False))


# --- Pictures -------------------------------------------------------------

def read_rgb(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB"))


def write_rgb(path, rgb_u8):
    Image.fromarray(np.ascontiguousarray(rgb_u8), "RGB").save(path)


def source_photo(name):
    if name == "face":
        import warnings
        import scipy.misc
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return scipy.misc.face()
    return read_rgb(os.path.join(SKIMAGE_DATA, name))


def fit_to_panel(rgb_u8):
    """Covers 98 x 67, aspect kept, centred; Lanczos-3 in linear light."""
    h, w = rgb_u8.shape[:2]
    scale = max(W / w, H / h)
    bw, bh = W / scale, H / scale
    box = ((w - bw) / 2, (h - bh) / 2, (w + bw) / 2, (h + bh) / 2)
    lin = srgb_to_linear(rgb_u8).astype(np.float32)
    channels = [np.asarray(Image.fromarray(lin[..., c], "F").resize(
        (W, H), Image.LANCZOS, box=box)) for c in range(3)]
    return linear_to_srgb(np.stack(channels, axis=-1).astype(np.float64))


def make_photos(folder):
    os.makedirs(folder, exist_ok=True)
    for name in SOURCES:
        out = os.path.join(folder, os.path.splitext(name)[0] + ".png")
        write_rgb(out, fit_to_panel(source_photo(name)))
        print("wrote", out)


def grey_ramp(linear_ends):
    """98 x 67, each column one grey; from 0.2 to 0.8 stored, or linear."""
    t = 0.2 + 0.6 * np.arange(W) / (W - 1)
    if linear_ends:
        column = linear_to_srgb(t)
    else:
        column = np.round(t * 255).astype(np.uint8)
    return np.repeat(np.repeat(column[None, :, None], H, 0), 3, 2)


def banding(ramp_u8, result_u8):
    want = lightness(srgb_to_linear(ramp_u8[..., 1]).mean(axis=0))
    lin = srgb_to_linear(result_u8) @ SRGB_TO_XYZ[1]  # luminance
    got = lightness(lin.mean(axis=0))
    return float(np.max(np.abs(got - want)))


# --- The tools ------------------------------------------------------------

def convert_program():
    # The Debian package's program, not a wrapper earlier on PATH.
    return "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def make_map(path):
    levels = np.arange(16) * 17
    r, g, b = np.meshgrid(levels, levels, levels, indexing="ij")
    colours = np.stack([r.ravel(), g.ravel(), b.ravel()], -1).astype(np.uint8)
    write_rgb(path, colours.reshape(64, 64, 3))


def on_grid(rgb_u8):
    return bool(np.all(rgb_u8 % 17 == 0))


# --- Pictures kept out of the tuning ----------------------------------------

# Made at run time from Debian's python3-skimage, never stored here, and
# never looked at while the modes were tuned: other photos, a grey photo, a
# logo over white, and closer crops of two bench sources, whose texture the
# fitted photos do not show.
def held_out_pictures():
    def skimage_picture(name):
        with Image.open(os.path.join(SKIMAGE_DATA, name)) as im:
            if im.mode == "RGBA":
                white = Image.new("RGBA", im.size, (255, 255, 255, 255))
                im = Image.alpha_composite(white, im)
            return np.asarray(im.convert("RGB"))

    def crop(rgb, fx, fy, fraction):
        h, w = rgb.shape[:2]
        cw, ch = int(w * fraction), int(h * fraction)
        x, y = int((w - cw) * fx), int((h - ch) * fy)
        return rgb[y:y + ch, x:x + cw]

    return {
        "motorcycle": fit_to_panel(skimage_picture("motorcycle_left.png")),
        "color": fit_to_panel(skimage_picture("color.png")),
        "logo": fit_to_panel(skimage_picture("logo.png")),
        "camera": fit_to_panel(skimage_picture("camera.png")),
        "coins": fit_to_panel(skimage_picture("coins.png")),
        "rocket-crop": fit_to_panel(crop(read_rgb(
            os.path.join(SKIMAGE_DATA, "rocket.jpg")), 0.5, 0.3, 0.3)),
        "astro-crop": fit_to_panel(crop(read_rgb(
            os.path.join(SKIMAGE_DATA, "astronaut.png")), 0.2, 0.6, 0.3)),
    }


# Kept out of the tuning of best's local mean (the held-out pictures above
# were looked at while it was chosen): more of Debian's python3-skimage and
# scipy's ascent, also made at run time.
def fresh_pictures():
    def picture(name):
        if name == "ascent":
            import warnings
            import scipy.misc
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                grey = scipy.misc.ascent().astype(np.uint8)
            return np.repeat(grey[..., None], 3, 2)
        with Image.open(os.path.join(SKIMAGE_DATA, name)) as im:
            return np.asarray(im.convert("RGB"))

    return {os.path.splitext(n)[0]: fit_to_panel(picture(n)) for n in
            ["moon.png", "brick.png", "gravel.png", "page.png",
             "clock_motion.png", "motorcycle_right.png", "ascent"]}


# --- Running the modes --------------------------------------------------------

def run_anchor(map_png, work, name, rgb):
    src = os.path.join(work, f"{name}.png")
    dst = os.path.join(work, f"anchor-{name}.png")
    write_rgb(src, rgb)
    subprocess.run([convert_program(), src, "-dither", "FloydSteinberg",
                    "-remap", map_png, dst], check=True)
    return read_rgb(dst)


def run_levels(levels_tool, mode, ppd, pictures, work):
    """Each picture under --levels MODE at PPD (a number, or "range" for
    no distance given), through bench's levels_tool, which chooses the
    levels with the library panelconv itself links. Returns the panel's
    colours and each picture's seconds."""
    src = os.path.join(work, "in.rgb")
    dst = os.path.join(work, "out.rgb")
    with open(src, "wb") as f:
        for rgb in pictures:
            f.write(np.ascontiguousarray(rgb, dtype=np.uint8).tobytes())
    done = subprocess.run([levels_tool, mode, str(ppd), src, dst],
                          check=True, capture_output=True, text=True)
    seconds = [float(t) for t in done.stdout.split()]
    out = np.fromfile(dst, dtype=np.uint8).reshape(len(pictures), H, W, 3)
    return list(out), seconds


# --- Report ---------------------------------------------------------------

DISTANCE_MODES = ["diffusion", "best"]   # choose by the distance
BEST_BANDING = (0.41, 0.38)  # stored and linear ramps, before the distance
FIXED_MODES = ["cut", "round", "ordered", "blue-noise"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", help="panelconv, as built (BUILD/cli/panelconv)")
    ap.add_argument("--levels-tool",
                    help="bench's levels_tool (default: beside --tool)")
    ap.add_argument("--photos", default=PHOTO_DIR)
    ap.add_argument("--sets", default="bench,held-out,fresh")
    ap.add_argument("--distances", default=",".join(map(str, DISTANCES)))
    ap.add_argument("--keep", help="keep the work files in this folder")
    ap.add_argument("--make-photos", action="store_true",
                    help="rewrite the fitted photos from their sources")
    args = ap.parse_args()
    if args.make_photos:
        make_photos(args.photos)
        return 0
    if not args.tool and not args.levels_tool:
        ap.error("--tool or --levels-tool is needed")
    levels_tool = os.path.abspath(args.levels_tool or os.path.join(
        os.path.dirname(os.path.abspath(args.tool)), "..", "bench", "levels_tool"))
    distances = [float(d) for d in args.distances.split(",")]

    sets = {}
    if "bench" in args.sets:
        photos = sorted(f for f in os.listdir(args.photos) if f.endswith(".png"))
        sets["bench"] = {os.path.splitext(p)[0]: read_rgb(os.path.join(args.photos, p))
                         for p in photos}
    if "held-out" in args.sets:
        sets["held-out"] = held_out_pictures()
    if "fresh" in args.sets:
        sets["fresh"] = fresh_pictures()

    work = args.keep or tempfile.mkdtemp(prefix="panelconv-quality-")
    os.makedirs(work, exist_ok=True)
    map_png = os.path.join(work, "map4096.png")
    make_map(map_png)

    ok = True

    def target(good, text):
        nonlocal ok
        print(("PASS " if good else "FAIL ") + text)
        ok &= good

    times = {"best": [], "diffusion": []}
    for set_name, pictures in sets.items():
        names = list(pictures)
        originals = [pictures[n] for n in names]
        for n, rgb in zip(names, originals):
            if rgb.shape[:2] != (H, W):
                sys.exit(f"{n} is not {W} x {H}")
        # Every result, by row: the anchor, the fixed modes, the distance
        # modes told each distance and without one.
        results = {"anchor": [run_anchor(map_png, work, n, rgb)
                              for n, rgb in zip(names, originals)]}
        for mode in FIXED_MODES:
            results[mode], _ = run_levels(levels_tool, mode, "range", originals, work)
        for mode in DISTANCE_MODES:
            results[f"{mode} (default)"], secs = run_levels(
                levels_tool, mode, "range", originals, work)
            times[mode] += secs
            for d in distances:
                results[f"{mode} at {d:g}"], secs = run_levels(
                    levels_tool, mode, d, originals, work)
                times[mode] += secs
        for row in results.values():
            for out in row:
                if not on_grid(out):
                    sys.exit("a result has values off the 16 shown levels")

        told = {m: (lambda d, m=m: f"{m} at {d:g}") for m in DISTANCE_MODES}
        rows = (["anchor"] + FIXED_MODES +
                [f"{m} (default)" for m in DISTANCE_MODES] + ["told"])

        def score(row, d):
            return float(np.mean([scielab_delta_e(o, r, d)
                                  for o, r in zip(originals, results[row])]))

        print(f"\n{set_name} pictures ({', '.join(names)}): mean S-CIELAB"
              " CIEDE2000 at each distance, and times the anchor's")
        print(f"{'mode':<22}" + "".join(f"{f'{d:g} px/deg':>18}" for d in distances))
        table = {}
        for row in ["anchor"] + FIXED_MODES:
            table[row] = {d: score(row, d) for d in distances}
        for m in DISTANCE_MODES:
            table[f"{m} (default)"] = {d: score(f"{m} (default)", d) for d in distances}
            table[f"{m} (told)"] = {d: score(told[m](d), d) for d in distances}
        for row, by_d in table.items():
            print(f"{row:<22}" + "".join(
                f"{by_d[d]:10.3f} {by_d[d] / table['anchor'][d]:5.2f}x  "
                for d in distances))

        print(f"\n{set_name}: SSIM on L* (higher is better; no distance), "
              "and the ranking it gives beside S-CIELAB's")
        ssim = {}
        for row in ["anchor"] + FIXED_MODES + [f"{m} (default)" for m in DISTANCE_MODES]:
            ssim[row] = float(np.mean([ssim_lightness(o, r) for o, r in
                                       zip(originals, results[row])]))
        for m in DISTANCE_MODES:
            for d in distances:
                ssim[told[m](d)] = float(np.mean([ssim_lightness(o, r) for o, r in
                                                  zip(originals, results[told[m](d)])]))
        for row, v in ssim.items():
            print(f"{row:<22}{v:8.4f}")
        for d in distances:
            candidates = ["anchor"] + FIXED_MODES + [told[m](d) for m in DISTANCE_MODES]
            by_scielab = sorted(candidates, key=lambda r: table.get(
                r, {}).get(d) if r in table else table[r.split(" at ")[0] + " (told)"][d])
            by_ssim = sorted(candidates, key=lambda r: -ssim[r])
            strip = lambda r: r.split(" at ")[0]
            print(f"at {d:g} px/deg  S-CIELAB: {' < '.join(map(strip, by_scielab))}")
            print(f"{'':15}SSIM:     {' > '.join(map(strip, by_ssim))}")

        # The goals.
        for d in distances:
            a = table["anchor"][d]
            b = table["best (told)"][d]
            r = table["round"][d]
            target(b <= 0.6 * a and b < r,
                   f"{set_name}: best told {d:g} px/deg {b / a:.2f}x anchor "
                   f"(<= 0.60) and below round ({b:.3f} < {r:.3f})")
            df = table["diffusion (told)"][d]
            target(df < r, f"{set_name}: diffusion told {d:g} px/deg below round "
                   f"({df:.3f} < {r:.3f})")
            if d <= 30:
                bd = table["best (default)"][d]
                target(bd <= 1.15 * b, f"{set_name}: best default at {d:g} px/deg "
                       f"within 15% of told ({bd / b:.2f}x)")
            if d == 40:
                target(df <= 0.85 * a, f"{set_name}: diffusion told 40 px/deg "
                       f"{df / a:.2f}x anchor (<= 0.85)")

    # Banding of the grey ramps, every mode and distance.
    print("\nbanding: largest |dL*| of the column means, ramp 0.2-0.8 stored (linear ends)")
    ramps = [grey_ramp(False), grey_ramp(True)]
    anchor_band = [banding(r, run_anchor(map_png, work, f"ramp{i}", r))
                   for i, r in enumerate(ramps)]
    print(f"{'anchor':<22}{anchor_band[0]:7.2f}{anchor_band[1]:7.2f}")
    rows = [(m, "range") for m in FIXED_MODES] + [
        (m, p) for m in DISTANCE_MODES for p in ["range"] + distances]
    bandings = []
    for mode, ppd in rows:
        out, _ = run_levels(levels_tool, mode, ppd, ramps, work)
        band = [banding(r, o) for r, o in zip(ramps, out)]
        label = mode if ppd == "range" else f"{mode} at {ppd:g}"
        print(f"{label:<22}{band[0]:7.2f}{band[1]:7.2f}")
        if mode == "best":
            bandings.append((label, band))
    # best banded 0.41 and 0.38 before it chose by the distance; the goal is
    # no worse, told a distance or not.
    for label, band in bandings:
        target(band[0] <= BEST_BANDING[0] and band[1] <= BEST_BANDING[1],
               f"banding of {label} {band[0]:.2f} {band[1]:.2f} "
               f"(<= {BEST_BANDING[0]:.2f} {BEST_BANDING[1]:.2f})")

    for mode, secs in times.items():
        print(f"{mode}: {max(secs) * 1000:.1f} ms at most, "
              f"{float(np.mean(secs)) * 1000:.1f} ms mean a picture "
              "(the levels alone, every distance)")
    # --report's measure alone, on every picture, at both ends of the range.
    report_seconds = []
    everything = [rgb for pictures in sets.values() for rgb in pictures.values()]
    src, dst = os.path.join(work, "in.rgb"), os.path.join(work, "out.rgb")
    with open(src, "wb") as f:
        for rgb in everything:
            f.write(np.ascontiguousarray(rgb, dtype=np.uint8).tobytes())
    for ppd in ["10", "20.36", "60"]:
        done = subprocess.run([levels_tool, "diffusion", ppd, src, dst, ppd],
                              check=True, capture_output=True, text=True)
        report_seconds += [float(line.split()[3]) for line in done.stdout.strip().split("\n")]
    print(f"--report's measure: {max(report_seconds) * 1000:.1f} ms at most, "
          f"{float(np.mean(report_seconds)) * 1000:.1f} ms mean a picture")
    target(max(times["best"]) < 1, "best under 1 s a picture")
    target(max(report_seconds) < 0.020, "--report under 20 ms a picture")
    target(max(times["diffusion"]) < 0.010, "diffusion under 10 ms a picture")
    if not args.keep:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
