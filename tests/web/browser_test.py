#!/usr/bin/python3
"""The web page in a real browser, against the command line, byte for byte.

  browser_test.py SITE PANELCONV

SITE is the built page's folder, PANELCONV the native command line.

Each row of CASES is (fixture, page options) -> the panelconv arguments that
give the same bytes; every download (text, C source, binary) must equal
what panelconv writes for them with --format, and a file panelconv refuses
the page refuses in the same words. The page reads pictures with
panelconv's own readers compiled to WebAssembly: there is no expected
difference.
"""
import base64
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from selenium.webdriver.support.ui import Select
from PIL import Image, PngImagePlugin
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagedriver import Page, Server  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "data", "profiles"))
import make_profiles  # noqa: E402  (profiles made by LittleCMS itself)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
A98 = "/usr/share/color/icc/ghostscript/a98.icc"  # Adobe RGB (1998), libgs-common
P3_PRIMARIES = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))  # Display P3, white D65

W, H = 98, 67
PANEL_BYTES = 9849
JPEG_SIZES = ((98, 67), (200, 150), (97, 61))

def make_fixtures(d):
    """Small pictures of every format, made here with Pillow."""
    base = Image.open(os.path.join(ROOT, "bench", "photos", "coffee.png")).convert("RGB")
    base = base.resize((160, 120), Image.LANCZOS)
    rng = np.random.default_rng(13)
    arr = np.asarray(base).astype(np.int16)
    arr = np.clip(arr + rng.integers(-6, 7, arr.shape), 0, 255).astype(np.uint8)
    base = Image.fromarray(arr, "RGB")
    wide = base.resize((240, 100), Image.LANCZOS)
    f = {}

    def save(name, image, **kw):
        path = os.path.join(d, name)
        image.save(path, **kw)
        f[name] = path

    save("rgb.png", base)
    save("wide.png", wide)
    save("grey.png", base.convert("L"))
    save("palette.png", base.quantize(200))
    # Alpha: a ramp, and a block fully transparent over colours that stay stored.
    alpha = np.tile(np.linspace(255, 40, 160).astype(np.uint8), (120, 1))
    alpha[10:40, 10:50] = 0
    rgba = base.copy()
    rgba.putalpha(Image.fromarray(alpha, "L"))
    save("alpha.png", rgba)
    srgb_chunks = PngImagePlugin.PngInfo()
    srgb_chunks.add(b"gAMA", (45455).to_bytes(4, "big"))
    srgb_chunks.add(b"cHRM", b"".join(int(v * 100000).to_bytes(4, "big") for v in
                                      (0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06)))
    save("gamma-srgb.png", base, pnginfo=srgb_chunks)
    linear = PngImagePlugin.PngInfo()
    linear.add(b"gAMA", (100000).to_bytes(4, "big"))
    save("gamma-linear.png", base, pnginfo=linear)
    a98 = open(A98, "rb").read()
    save("adobe-rgb.png", base, icc_profile=a98)
    p3 = make_profiles.rgb_profile(make_profiles.D65, P3_PRIMARIES)  # sRGB's curve
    save("p3.png", base, icc_profile=p3)
    for name, profile in (("adobe-rgb.bmp", a98), ("p3.bmp", p3)):
        with open(os.path.join(d, name), "wb") as out:
            out.write(bitmap_v5(base, profile))
        f[name] = os.path.join(d, name)
    save("photo.jpg", base, quality=90, subsampling=2)
    save("photo-444.jpg", base, quality=95, subsampling=0)
    save("grey.jpg", base.convert("L"), quality=90)
    save("adobe-rgb.jpg", base, quality=92, icc_profile=a98)
    exif = Image.Exif()
    exif[0x0112] = 6  # turned a quarter to the right
    save("turned.jpg", base, quality=90, exif=exif.tobytes())
    save("big.jpg", base.resize((800, 600), Image.LANCZOS), quality=90)
    save("big-turned.jpg", base.resize((800, 600), Image.LANCZOS), quality=90, exif=exif.tobytes())
    large = base.resize((2400, 1800), Image.LANCZOS)
    save("large.jpg", large, quality=90)
    # Opaque white areas and lines, as a logo on white has them.
    white = np.asarray(base).copy()
    white[:30, :] = 255
    white[:, 100:] = 255
    white[60:64, :] = 255
    white = Image.fromarray(white, "RGB")
    for name in ("white.png", "white.bmp"):
        save(name, white)
    save("white.jpg", white, quality=95)
    save("white.webp", white, lossless=True)
    indexed = np.asarray(white.quantize(255)).copy()
    palette = white.quantize(255).getpalette()[:255 * 3] + [255, 255, 255]
    indexed[np.all(np.asarray(white) == 255, axis=-1)] = 255
    gif = Image.fromarray(indexed, "P")
    gif.putpalette(palette)
    save("white.gif", gif)
    # White at every alpha the old marker could be confused with.
    wa = np.dstack([np.asarray(white), np.full(white.size[::-1], 255, np.uint8)])
    for column, alpha in zip(range(0, 160, 40), (0, 1, 254, 255)):
        wa[:30, column:column + 40, 3] = alpha
    save("white-alpha.png", Image.fromarray(wa, "RGBA"))
    # Sizes the command line decodes whole with the default crop: the
    # panel's own, one a little larger, one odd, in every subsampling.
    for w, h in JPEG_SIZES:
        picture = base.resize((w, h), Image.LANCZOS)
        stem = f"{w}x{h}"
        for sampling, value in (("420", 2), ("422", 1), ("444", 0)):
            save(f"{stem}-{sampling}.jpg", picture, quality=90, subsampling=value)
        save(f"{stem}-progressive.jpg", picture, quality=85, progressive=True)
        save(f"{stem}-grey.jpg", picture.convert("L"), quality=90)
        # 4:4:0, which Pillow does not write.
        picture.save(os.path.join(d, stem + ".ppm"))
        f[f"{stem}-440.jpg"] = os.path.join(d, f"{stem}-440.jpg")
        subprocess.run(["convert", os.path.join(d, stem + ".ppm"), "-sampling-factor", "1x2",
                        "-quality", "90", f[f"{stem}-440.jpg"]], check=True)
    save("photo.gif", base.quantize(128))
    trans = base.quantize(127)
    t = np.asarray(trans).copy()
    t[20:50, 30:70] = 127
    trans = Image.fromarray(t, "P")
    trans.putpalette(base.quantize(127).getpalette()[:127 * 3] + [255, 0, 255])
    save("transparent.gif", trans, transparency=127)
    save("lossless.webp", base, lossless=True)
    save("lossy.webp", base, quality=80)
    save("alpha.webp", rgba, lossless=True, exact=True)
    save("adobe-rgb.webp", base, lossless=True, icc_profile=a98)
    # Refused files.
    for name, data in [("empty.bmp", b""), ("notes.bmp", b"just some text\n"),
                       ("broken.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 40),
                       ("wide-header.png", png_header(40000, 10))]:
        with open(os.path.join(d, name), "wb") as out:
            out.write(data)
        f[name] = os.path.join(d, name)
    return f


def bitmap_v5(image, profile):
    """A 24-bit bitmap with a V5 header and PROFILE embedded after its pixels."""
    w, h = image.size
    rgb = np.asarray(image.convert("RGB"))
    pad = b"\0" * (-3 * w % 4)
    rows = b"".join(rgb[y, :, ::-1].tobytes() + pad for y in reversed(range(h)))
    header = struct.pack("<IiiHHIIiiII", 124, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header += struct.pack("<4I", 0, 0, 0, 0) + b"DEBM"  # PROFILE_EMBEDDED, little-endian
    header += struct.pack("<9i", *[0] * 9) + struct.pack("<3I", 0, 0, 0)
    header += struct.pack("<4I", 4, 124 + len(rows), len(profile), 0)
    offset = 14 + len(header)
    return (b"BM" + struct.pack("<IHHI", offset + len(rows) + len(profile), 0, 0, offset) +
            header + rows + profile)


def png_header(width, height):
    import zlib
    ihdr = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    chunk = b"IHDR" + ihdr
    return (b"\x89PNG\r\n\x1a\n" + len(ihdr).to_bytes(4, "big") + chunk +
            zlib.crc32(chunk).to_bytes(4, "big"))


# Each row: the fixture, the page's options (placement, crop, background,
# levels), the panelconv arguments for them, the formats downloaded, and
# expect: "equal" (byte for byte) or "same-as-cli" (equal, or refused in
# panelconv's words).
def cases(f, d):
    plain = {}
    rows = []

    def row(name, options, argv, expect="equal", formats=("text",)):
        rows.append(dict(name=name, path=f.get(name, name), options=options, argv=argv,
                         expect=expect, formats=formats))

    fixtures = os.path.join(DATA, "fixtures")
    for bmp in sorted(n for n in os.listdir(fixtures) if n.endswith(".bmp")):
        row(os.path.join(fixtures, bmp), plain, [], formats=("text", "binary", "c"))
    for png in sorted(n for n in os.listdir(fixtures) if n.endswith(".png")):
        row(os.path.join(fixtures, png), plain, [])
    suite = os.path.join(DATA, "bmpsuite")
    for sub in ("g", "q", "b"):
        for bmp in sorted(os.listdir(os.path.join(suite, sub))):
            if bmp.endswith(".bmp"):
                row(os.path.join(suite, sub, bmp), plain, [], expect="same-as-cli")
    for png in ("rgb.png", "grey.png", "palette.png", "gamma-srgb.png"):
        row(png, plain, [], formats=("text", "binary"))
    row("rgb.png", plain, [], formats=("c",))
    row("rgb.png", {"placement": "crop", "crop": (30, 40)}, ["--crop", "30,40"],
        formats=("text", "c"))
    row("wide.png", {"placement": "fit", "background": "#203040"},
        ["--fit", "--background", "#203040"], formats=("text", "c"))
    row("rgb.png", {"placement": "fill", "levels": "diffusion"},
        ["--fill", "--levels", "diffusion"], formats=("text", "binary", "c"))
    row("wide.png", {"placement": "stretch", "levels": "ordered"},
        ["--stretch", "--levels", "ordered"])
    row("rgb.png", {"placement": "fill", "levels": "blue-noise"},
        ["--fill", "--levels", "blue-noise"])
    row("rgb.png", {"placement": "crop", "crop": (100, 90), "levels": "round",
                    "background": "#ff8000"},
        ["--crop", "100,90", "--background", "#FF8000", "--levels", "round"],
        formats=("text", "c"))
    # The viewing distance: the page gives panelconv's bytes for the
    # pixels per degree it shows (distance x tan 1 degree / pitch, to two
    # decimals), for both modes that dither for it.
    row("rgb.png", {"placement": "fill", "levels": "diffusion", "viewing": (70, 0.3)},
        ["--fill", "--levels", "diffusion", "--pixels-per-degree", "40.73"],
        formats=("text", "binary"))
    row("rgb.png", {"placement": "fill", "levels": "best", "viewing": (25, 0.3)},
        ["--fill", "--levels", "best", "--pixels-per-degree", "14.55"])
    row("alpha.png", {"placement": "fill", "background": "#ffffff"},
        ["--fill", "--background", "#FFFFFF"], formats=("text", "c"))
    row("alpha.png", {"background": "#000080"}, ["--background", "#000080"])
    row("alpha.png", plain, [], formats=("text", "c"))
    row("alpha.png", {"placement": "fill"}, ["--fill"])
    # Opaque white, the colour a pixel outside the picture was once marked
    # with, in every format and through every way of choosing levels.
    for name in ("white.png", "white.jpg", "white.webp", "white.gif", "white.bmp"):
        for options, argv in ((plain, []),
                              ({"levels": "diffusion"}, ["--levels", "diffusion"]),
                              ({"levels": "best"}, ["--levels", "best"]),
                              ({"placement": "fit", "levels": "round"}, ["--fit", "--levels", "round"]),
                              ({"placement": "fill", "levels": "diffusion"},
                               ["--fill", "--levels", "diffusion"]),
                              ({"placement": "crop", "crop": (100, 90), "levels": "blue-noise"},
                               ["--crop", "100,90", "--levels", "blue-noise"])):
            row(name, options, argv)
    row("white-alpha.png", {"levels": "diffusion", "background": "#ffffff"},
        ["--levels", "diffusion", "--background", "#FFFFFF"])
    row("white-alpha.png", {"placement": "fit", "levels": "best"}, ["--fit", "--levels", "best"])
    # Colours converted from their profiles by the same LittleCMS.
    row("gamma-linear.png", plain, [])
    row("adobe-rgb.png", plain, [], formats=("text", "binary"))
    for name in ("p3.png", "adobe-rgb.bmp", "p3.bmp"):
        row(name, plain, [])
    row("p3.bmp", {"placement": "fill", "levels": "diffusion"}, ["--fill", "--levels", "diffusion"],
        formats=("text", "c"))
    # Every picture of the profiles' own tests: taken as it is, converted or
    # refused, as panelconv does.
    profiles = os.path.join(DATA, "profiles")
    for name in sorted(os.listdir(profiles)):
        if name.endswith((".png", ".bmp")):
            row(os.path.join(profiles, name), plain, [], expect="same-as-cli")
    # Bitmaps' alpha over a background, as on the command line.
    row(os.path.join(suite, "q", "rgba32-1.bmp"), {"background": "#203040"},
        ["--background", "#203040"])
    row(os.path.join(suite, "q", "rgba32-1.bmp"), {"placement": "fit", "background": "#ffffff"},
        ["--fit", "--background", "#FFFFFF"])
    for name in ("photo.jpg", "photo-444.jpg", "grey.jpg", "turned.jpg", "photo.gif",
                 "lossless.webp", "lossy.webp", "alpha.webp", "transparent.gif"):
        row(name, plain, [])
    row("transparent.gif", {"background": "#102030"}, ["--background", "#102030"])
    row("transparent.gif", {"placement": "fill", "levels": "diffusion"},
        ["--fill", "--levels", "diffusion"])
    row("photo.jpg", {"placement": "fill", "levels": "diffusion"},
        ["--fill", "--levels", "diffusion"])
    row("alpha.webp", {"placement": "fit", "background": "#00ff00"},
        ["--fit", "--background", "#00FF00"])
    for name in ("adobe-rgb.jpg", "adobe-rgb.webp"):
        row(name, plain, [])
    for w, h in JPEG_SIZES:
        for kind in ("420", "422", "440", "444", "progressive", "grey"):
            row(f"{w}x{h}-{kind}.jpg", plain, [])
    row("200x150-420.jpg", {"placement": "fill", "levels": "diffusion"},
        ["--fill", "--levels", "diffusion"], formats=("text", "c"))
    # Every picture of the readers' own tests, read or refused as panelconv
    # reads or refuses it: transparent GIFs and CMYK JPEGs with their
    # profiles among them, also over a background and placed otherwise.
    codecs = os.path.join(DATA, "codecs")
    for kind in ("jpeg", "gif", "webp", "png"):
        for name in sorted(os.listdir(os.path.join(codecs, kind))):
            path = os.path.join(codecs, kind, name)
            row(path, plain, [], expect="same-as-cli")
            if kind == "gif" or "cmyk" in name or "ycck" in name:
                row(path, {"background": "#405060"}, ["--background", "#405060"],
                    expect="same-as-cli")
                row(path, {"placement": "fill", "levels": "diffusion"},
                    ["--fill", "--levels", "diffusion"], expect="same-as-cli")
    for name in sorted(os.listdir(os.path.join(codecs, "refused"))):
        row(os.path.join(codecs, "refused", name), plain, [], expect="same-as-cli")
    # Large JPEGs, which panelconv decodes shrunk for every placement but the
    # crop: the page decodes them as it does.
    row("big.jpg", plain, [])
    row("big-turned.jpg", {"placement": "fit"}, ["--fit"])
    row("big.jpg", {"placement": "fill"}, ["--fill"])
    row("big.jpg", {"placement": "stretch", "levels": "round"}, ["--stretch", "--levels", "round"])
    row("large.jpg", {"placement": "fill", "levels": "diffusion"},
        ["--fill", "--levels", "diffusion"], formats=("text", "c"))
    row("large.jpg", {"placement": "fit", "levels": "blue-noise", "background": "#ffffff"},
        ["--fit", "--levels", "blue-noise", "--background", "#FFFFFF"])
    row("large.jpg", {"placement": "crop", "crop": (1000, 700)}, ["--crop", "1000,700"])
    return rows


# Hands a file to the page as a drop on it or a paste into it would.
TRANSFER = """
const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
const transfer = new DataTransfer();
transfer.items.add(new File([bytes], arguments[1]));
const init = { bubbles: true, cancelable: true };
if (arguments[2] === "drop") {
  document.body.dispatchEvent(new DragEvent("dragenter", { ...init, dataTransfer: transfer }));
  document.body.dispatchEvent(new DragEvent("drop", { ...init, dataTransfer: transfer }));
} else {
  document.body.dispatchEvent(new ClipboardEvent("paste", { ...init, clipboardData: transfer }));
}
"""


def panel_levels(binary):
    """The 98 x 67 x 3 levels a binary output holds."""
    b = np.frombuffer(binary, np.uint8).reshape(H, W // 2, 3)
    nib = np.stack([b >> 4, b & 15], axis=-1).reshape(H, W // 2, 6)
    return 15 - nib.reshape(H, W, 3)


def text_bytes(text):
    """The bytes a panel data text spells."""
    digits = text.replace(b"\r\n", b"").split(b",")[:-1]
    return bytes(int(x, 16) for x in digits)


def text_levels(text):
    return panel_levels(text_bytes(text))


def run(tool, argv, source, target):
    r = subprocess.run([tool, *argv, source, target], capture_output=True, text=True)
    return r.returncode, r.stderr.strip()


EXTENSIONS = {"text": ".txt", "c": ".c", "binary": ".bin"}
BUTTONS = {"text": "download-text", "c": "download-c", "binary": "download-binary"}


def levels_of(fmt, data):
    return panel_levels(data) if fmt == "binary" else text_levels(data)


# Every 24-bit colour, tiled into 2,556 areas of 98 x 67 (tile T holds the
# colours from T x 6,566 on, row by row, the last one repeated at the end),
# laid out as 36 x 71 tiles in one picture that the page crops tile by tile.
TILES_ACROSS, TILES_DOWN = 36, 71


def all_colours_picture(path):
    area = W * H
    assert TILES_ACROSS * TILES_DOWN * area >= 1 << 24
    colours = np.minimum(np.arange(TILES_ACROSS * TILES_DOWN * area, dtype=np.uint32),
                         (1 << 24) - 1)
    tiles = colours.reshape(TILES_DOWN, TILES_ACROSS, H, W)
    rgb = np.stack([tiles & 0xFF, tiles >> 8 & 0xFF, tiles >> 16], axis=-1).astype(np.uint8)
    picture = rgb.transpose(0, 2, 1, 3, 4).reshape(TILES_DOWN * H, TILES_ACROSS * W, 3)
    Image.fromarray(picture, "RGB").save(path, compress_level=1)
    return picture


def reference_binary(levels):
    """The binary panel data of 98 x 67 x 3 levels, packed here as the
    panel's documentation lays it out: each pair of pixels R G B R G B, a
    nibble each of 15 minus the level."""
    n = (15 - levels).astype(np.uint8).reshape(H, W // 2, 6)
    return (n[..., 0::2] << 4 | n[..., 1::2]).tobytes()


def check_all_colours(page, panelconv, work, verdict):
    """cut and round of every colour: the page's core gives, area by area,
    the bytes of the levels their rules name, and so does panelconv."""
    path = os.path.join(work, "all-colours.png")
    picture = all_colours_picture(path)
    rules = {"cut": lambda v: v >> 4, "round": lambda v: (v + 8) // 17}
    tiles = [(tx * W, ty * H) for ty in range(TILES_DOWN) for tx in range(TILES_ACROSS)]
    want = {}
    for mode, rule in rules.items():
        want[mode] = [reference_binary(rule(picture[y:y + H, x:x + W].astype(np.int32)))
                      for x, y in tiles]
    # The reference against panelconv at the first and the last tile.
    for mode in rules:
        for t in (0, len(tiles) - 1):
            out = os.path.join(work, "all-colours.bin")
            code, message = run(panelconv, ["--crop", "%d,%d" % tiles[t], "--levels", mode,
                                            "--format", "binary"], path, out)
            got = open(out, "rb").read() if code == 0 else message.encode()
            verdict(got == want[mode][t], f"all colours: panelconv {mode} of tile {t}")
    page.set_options("crop", (0, 0), levels="cut")
    if page.choose(path) != "ready":
        verdict(False, "all colours: the page reads the picture", page.error())
        return
    # The first tile, then the rest from the last: a crop that moves down
    # reads rows that the first one did not need.
    order = [0] + list(range(len(tiles) - 1, 0, -1))
    page.driver.set_script_timeout(300)
    digests = page.driver.execute_async_script("""
        const [tiles, order, modes, done] = arguments;
        (async () => {
          const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, "0")).join("");
          const out = {};
          for (const levels of modes) {
            out[levels] = new Array(tiles.length);
            for (const t of order) {
              const bytes = window.panelconv.panelBytes({
                placement: "crop", crop: `${tiles[t][0]},${tiles[t][1]}`, background: "", levels});
              out[levels][t] = typeof bytes === "string" ? "!" + bytes
                  : hex(await crypto.subtle.digest("SHA-256", bytes));
            }
          }
          return out;
        })().then(done, (e) => done("!" + e));""", tiles, order, list(rules))
    if isinstance(digests, str):
        verdict(False, "all colours: the page converts every tile", digests)
        return
    for mode in rules:
        wrong = [t for t in range(len(tiles))
                 if digests[mode][t] != hashlib.sha256(want[mode][t]).hexdigest()]
        verdict(not wrong, f"all colours: the page's {mode} gives the levels' bytes in all "
                f"{len(tiles)} areas", f"{len(wrong)} differ, first tile {wrong[:1]} "
                f"{digests[mode][wrong[0]][:70] if wrong else ''}")


TWO_FILES = """
const transfer = new DataTransfer();
for (const [data, name] of arguments[0])
  transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));
const init = { bubbles: true, cancelable: true, dataTransfer: transfer };
document.body.dispatchEvent(new DragEvent("dragenter", init));
document.body.dispatchEvent(new DragEvent("drop", init));
"""


def opened_from_folder(page, site, verdict):
    # Opened from its folder the page cannot load its module: it says why
    # and how to serve it instead of looking normal.
    page.driver.get("file://" + os.path.abspath(os.path.join(site, "index.html")))
    page.wait(lambda: page.js("return document.readyState") == "complete", "the page from a folder")
    said = page.js("const e = document.getElementById('from-file');"
                   "return e && !e.hidden ? e.innerText : ''")
    picker = page.js("return document.getElementById('file').disabled")
    verdict("file://" in said and "http://" in said and picker,
            "opened from a folder, says why it cannot work and what to do", repr(said[:120]))



def long_gif(path, side, frames):
    """A GIF of FRAMES one-pixel frames on a SIDE x SIDE screen: tiny, but
    its frames times its canvas beyond what panelconv converts."""
    out = bytearray(b"GIF89a" + struct.pack("<HH", side, side) + bytes([0x80, 0, 0]))
    out += bytes([0, 0, 0, 255, 255, 255])  # two colours
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for i in range(frames):
        out += b"!\xf9\x04\x04" + struct.pack("<H", 10) + b"\x00\x00"
        out += b"," + struct.pack("<HHHH", i % side, 0, 1, 1) + b"\x00"
        out += b"\x02\x02\x44\x01\x00"  # clear, index 0, end
    out += b";"
    with open(path, "wb") as f:
        f.write(bytes(out))


def frames_checks(page, panelconv, work, verdict):
    """--frames in the page: every download is what panelconv --frames
    writes (the C source of all frames, a text or binary file a frame), the
    preview shows each frame as panelconv --frames --preview paints it and
    plays them at their delays, and an animation panelconv refuses is
    refused in its words."""
    panelconv = os.path.abspath(panelconv)
    rng = np.random.default_rng(19)
    base = rng.integers(0, 256, (50, 70, 3), np.uint8)
    pictures = []
    for i in range(5):
        a = base.copy()
        a[10 + i * 6:20 + i * 6, 5 + i * 9:30 + i * 9] = (255 - 50 * i, 40 * i, 90)
        pictures.append(Image.fromarray(a, "RGB"))
    gif = os.path.join(work, "walk.gif")
    pictures[0].save(gif, save_all=True, append_images=pictures[1:], duration=[100, 300, 50, 200, 120], loop=0)
    webp = os.path.join(work, "walk.webp")
    pictures[0].save(webp, save_all=True, append_images=pictures[1:4], duration=[80, 160, 40, 200],
                     lossless=True, loop=0)

    def frame_files(argv, source, fmt, count):
        """What panelconv --frames writes in FMT: {name: bytes}."""
        out = os.path.join(work, "frames-out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        stem = os.path.splitext(os.path.basename(source))[0]
        code, message = run(panelconv, ["--frames", *argv, "--format", fmt], source,
                            os.path.join(out, stem + EXTENSIONS[fmt]))
        assert code == 0, message
        return {n: open(os.path.join(out, n), "rb").read() for n in sorted(os.listdir(out))}

    def downloaded(button, names, timeout=60):
        for n in names:
            if os.path.exists(os.path.join(page.downloads, n)):
                os.remove(os.path.join(page.downloads, n))
        page.element(button).click()
        page.wait(lambda: all(os.path.exists(os.path.join(page.downloads, n)) for n in names) and
                  not any(n.endswith(".crdownload") for n in os.listdir(page.downloads)),
                  f"the downloads of {names[0]} to {names[-1]}", timeout)
        got = {}
        for n in names:
            with open(os.path.join(page.downloads, n), "rb") as f:
                got[n] = f.read()
            os.remove(os.path.join(page.downloads, n))
        return got

    for source, options, argv in ((gif, {}, []),
                                  (webp, {"placement": "fit", "levels": "diffusion"},
                                   ["--fit", "--levels", "diffusion"]),
                                  (gif, {"placement": "fill", "levels": "best", "background": "#204060"},
                                   ["--fill", "--background", "#204060", "--levels", "best"])):
        name = os.path.basename(source)
        stem = os.path.splitext(name)[0]
        label = f"{name} --frames {' '.join(argv)}".rstrip()
        page.set_options(**options)
        page.js("const f = document.getElementById('frames'); if (f.checked) f.click()")
        state = page.choose(source)
        offered = page.js("return !document.getElementById('frames-choice').hidden")
        before = page.js("return window.panelconv.conversions")
        page.element("frames").click()
        page.wait(lambda: page.js("return window.panelconv.conversions") > before or page.state() == "error",
                  f"the frames of {name}")
        page.settle()
        frames = page.js("return window.panelconv.frames")
        verdict(state == "ready" and offered and frames is not None, f"{label}: the page offers and converts the frames",
                f"{state}, offered {offered}, {page.error()!r}")
        if not frames:
            continue
        count = frames["count"]
        # The C source of every frame: the download, the code box.
        want = frame_files(argv, source, "c", count)[stem + ".c"]
        got = page.download("download-c", stem + ".c")
        shown = page.js("return document.querySelector('#c-source code').textContent").encode()
        verdict(got == want and shown == want, f"{label} [c]: the C source of all frames is panelconv's",
                f"{len(got)} vs {len(want)} bytes")
        for fmt in ("text", "binary"):
            want = frame_files(argv, source, fmt, count)
            got = downloaded(BUTTONS[fmt], sorted(want))
            verdict(got == want and len(want) == count,
                    f"{label} [{fmt}]: a file a frame, as panelconv --frames writes them",
                    f"{sorted(got)} vs {sorted(want)}; "
                    f"{[n for n in want if got.get(n) != want[n]]} differ")
        # Each frame's dots, and its delay, as --frames --preview gives them.
        apng = os.path.join(work, "frames-preview.png")
        code, message = run(panelconv, ["--frames", *argv, "--preview", apng], source,
                            os.path.join(work, "frames-out", stem + ".txt"))
        reference = Image.open(apng)
        wrong = []
        delays = []
        for i in range(count):
            reference.seek(i)
            delays.append(int(reference.info.get("duration", -1)))
            want_dots = np.asarray(reference.convert("RGB"))
            page.js("window.panelconv.showFrame(arguments[0])", i)
            shown = page.js("const c = document.getElementById('preview');"
                            "return [c.width, c.height, Array.from(c.getContext('2d')"
                            ".getImageData(0, 0, c.width, c.height).data)]")
            dots = np.array(shown[2], np.uint8).reshape(shown[1], shown[0], 4)[..., :3]
            if dots.shape != want_dots.shape or not np.array_equal(dots, want_dots):
                wrong.append(i)
        verdict(code == 0 and not wrong and frames["delays"] == delays and reference.n_frames == count,
                f"{label}: each frame's dots and delay are panelconv --frames --preview's",
                f"{message}; frames {wrong} differ; delays {frames['delays']} vs {delays}")
        # Playing, each frame is given its own delay, in order.
        page.js("window.panelconv.schedule = []")
        page.element("play").click()
        page.wait(lambda: len(page.js("return window.panelconv.schedule || []")) > count + 1, "the frames to play")
        page.element("play").click()
        schedule = page.js("return window.panelconv.schedule")[-(count + 1):]
        ok = all(d == frames["delays"][i] and (j == 0 or i == (schedule[j - 1][0] + 1) % count)
                 for j, (i, d) in enumerate(schedule))
        verdict(ok, f"{label}: the preview plays each frame for its delay, in order", str(schedule))
        # Its controls stay within a phone's width.
        page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 320, "height": 640, "deviceScaleFactor": 1, "mobile": False})
        try:
            wide = page.js("const d = document.documentElement; return [d.scrollWidth, d.clientWidth]")
            verdict(wide[0] <= wide[1], f"{label}: the frames' controls fit 320 px",
                    f"{wide[0]} px of content in {wide[1]} px")
        finally:
            page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # The array's name and the header of all frames, as --name and --header give them.
    page.js("const n = document.getElementById('c-name'); n.value = 'walker'; n.dispatchEvent(new Event('input'));"
            "document.getElementById('c-header').click()")
    out = os.path.join(work, "walker.c")
    code, message = run(panelconv, ["--frames", "--fill", "--background", "#204060", "--levels", "best",
                                    "--format", "c", "--name", "walker", "--header"], gif, out)
    want_c, want_h = open(out, "rb").read(), open(os.path.join(work, "walker.h"), "rb").read()
    got_c, got_h = page.download("download-c", "walk.c"), page.download("download-header", "walk.h")
    verdict(code == 0 and got_c == want_c and got_h == want_h,
            "the frames' C source and header with a name are panelconv --frames --name walker --header's",
            f"{message}; c {len(got_c)} vs {len(want_c)}, h {len(got_h)} vs {len(want_h)}")
    page.js("const n = document.getElementById('c-name'); n.value = ''; n.dispatchEvent(new Event('input'));"
            "document.getElementById('c-header').click()")
    # The firmware's forms of the frames: compressed (C, binary), the grid of
    # C frames, and text and binary in one file with its delays.
    fill = ["--fill", "--background", "#204060", "--levels", "best"]

    def choose(id_, value):
        page.js("const s = document.getElementById(arguments[0]); s.value = arguments[1];"
                "s.dispatchEvent(new Event('change'))", id_, value)

    for controls, argv, fmt in (({"compress": "rle"}, ["--compress", "rle"], "c"),
                                ({"compress": "rle"}, ["--compress", "rle"], "binary"),
                                ({"c-layout": "grid"}, ["--frames-layout", "grid"], "c"),
                                ({"files-layout": "one"}, ["--frames-layout", "one"], "text"),
                                ({"files-layout": "one", "compress": "rle"},
                                 ["--frames-layout", "one", "--compress", "rle"], "binary")):
        for id_, value in controls.items():
            choose(id_, value)
        want = frame_files(fill + argv, gif, fmt, 5)
        got = (downloaded(BUTTONS[fmt], sorted(want)) if fmt != "c" else
               {"walk.c": page.download("download-c", "walk.c")})
        verdict(got == want, f"walk.gif --frames {' '.join(argv)} [{fmt}] downloads what panelconv writes",
                f"{sorted(got)} vs {sorted(want)}; {[n for n in want if got.get(n) != want[n]]} differ")
        for id_ in controls:
            choose(id_, "" if id_ == "compress" else "arrays" if id_ == "c-layout" else "files")
    # Compressed frames in the grid: panelconv refuses the C source, and so
    # does the page, in its words, the binary staying on.
    choose("compress", "rle")
    choose("c-layout", "grid")
    r = subprocess.run([panelconv, *fill, "--frames", "--format", "c", "--compress", "rle",
                        "--frames-layout", "grid", gif, os.path.join(work, "grid.c")],
                       capture_output=True, text=True)
    why = r.stderr.strip().removeprefix("panelconv: ").removesuffix(" (see panelconv --help)")
    shown = page.element("command-c").text
    verdict(r.returncode == 2 and shown == f"refused: {why}" and
            page.js("return document.getElementById('download-c').disabled") and
            not page.js("return document.getElementById('download-binary').disabled"),
            "walk.gif --frames --compress rle --frames-layout grid [c] is refused as panelconv refuses it",
            f"panelconv {r.returncode} {why!r}; page {shown!r}")
    choose("compress", "")
    choose("c-layout", "arrays")
    # The command shown, run by sh, writes the files the page downloads.
    command = page.element("command").text
    shell_dir = os.path.join(work, "frames-sh")
    shutil.rmtree(shell_dir, ignore_errors=True)
    os.makedirs(shell_dir)
    shutil.copy(gif, shell_dir)
    env = dict(os.environ, PATH=os.path.dirname(panelconv) + ":" + os.environ["PATH"])
    ran = subprocess.run(["sh", "-c", command], cwd=shell_dir, env=env, capture_output=True, text=True)
    want = frame_files(["--fill", "--background", "#204060", "--levels", "best"], gif, "text", 5)
    wrote = {n: open(os.path.join(shell_dir, n), "rb").read() for n in want
             if os.path.exists(os.path.join(shell_dir, n))}
    verdict(ran.returncode == 0 and "--frames" in command and wrote == want,
            "the frames' command, run by sh, writes the page's frame files", f"{command!r}: {ran.stderr.strip()}")

    # An animation whose frames times its canvas pass the limit: its first
    # frame converts, its frames are refused in panelconv's words, with no
    # downloads offered for them.
    page.set_options()
    long = os.path.join(work, "long.gif")
    long_gif(long, 4000, 70)
    page.js("const f = document.getElementById('frames'); if (!f.checked) f.click()")
    state = page.choose(long)
    r = subprocess.run([panelconv, "--frames", "long.gif", "long.txt"], cwd=work, capture_output=True, text=True)
    said = r.stderr.strip().removeprefix("panelconv: ")
    verdict(r.returncode != 0 and state == "error" and page.error() == said and
            page.js("return document.getElementById('download-c').disabled") and
            not page.js("return document.getElementById('frames-choice').hidden"),
            "an animation too long for panelconv --frames is refused in its words",
            f"page {state} {page.error()!r}, panelconv {said!r}")
    page.js("const f = document.getElementById('frames'); if (f.checked) f.click()")
    page.settle()
    verdict(not page.js("return document.getElementById('download-text').disabled"),
            "its first frame alone converts without the frames")



def decode_checks(page, panelconv, fixtures, work, verdict):
    """Panel data dropped or chosen shows as panelconv --decode reads it:
    the picture it writes, the dots of its --preview, and its refusals in
    its words, for every form, compressed, and an animation's C source."""
    panelconv = os.path.abspath(panelconv)
    def made(name, argv, source):
        path = os.path.join(work, name)
        code, message = run(panelconv, argv, source, path)
        assert code == 0, message
        return path

    animated = os.path.join(work, "decode-three.gif")
    frames = [Image.new("RGB", (40, 30), c) for c in ((255, 0, 0), (0, 255, 0), (0, 0, 255))]
    frames[0].save(animated, save_all=True, append_images=frames[1:], duration=100, loop=0)
    rgb = fixtures["rgb.png"]
    datas = [made("dec-text.txt", ["--levels", "diffusion", "--fit"], rgb),
             made("dec-c.c", ["--format", "c", "--fill"], rgb),
             made("dec-bin.bin", ["--format", "binary", "--levels", "round"], rgb),
             made("dec-rle.bin", ["--format", "binary", "--compress", "rle", "--fill"], rgb),
             made("dec-rle.c", ["--format", "c", "--compress", "rle"], rgb),
             made("dec-frames.c", ["--format", "c", "--frames"], animated)]
    for path in datas:
        name = os.path.basename(path)
        state = page.choose(path)
        png, dots = os.path.join(work, "decoded.png"), os.path.join(work, "decoded-dots.png")
        for f in (png, dots):
            if os.path.exists(f):
                os.remove(f)
        r = subprocess.run([panelconv, "--decode", name, "-o", png, "--preview", dots], cwd=work,
                           capture_output=True, text=True)
        want = np.asarray(Image.open(png).convert("RGB")) if r.returncode == 0 else None
        got = page.js("return window.panelconv.decoded")
        got = (np.array(got, np.uint32).reshape(H, W, 1) >> np.array([0, 8, 16], np.uint32)) & 255 \
            if got else None
        page.js("document.getElementById('zoom-1').click()")
        shown = page.js("const c = document.getElementById('preview');"
                        "return [c.width, c.height, Array.from(c.getContext('2d')"
                        ".getImageData(0, 0, c.width, c.height).data)]")
        want_dots = np.asarray(Image.open(dots).convert("RGB")) if r.returncode == 0 else None
        shown_dots = np.array(shown[2], np.uint8).reshape(shown[1], shown[0], 4)[..., :3]
        verdict(state == "ready" and want is not None and got is not None and np.array_equal(got, want),
                f"{name} decoded in the page is the picture panelconv --decode writes",
                f"{state} {page.error()!r} {r.stderr.strip()!r}")
        # At ratio 1 and 1x each cell is the preview's own 4 x 5 pixels.
        verdict(want_dots is not None and shown_dots.shape == want_dots.shape and
                np.array_equal(shown_dots, want_dots),
                f"{name}'s dots in the page are panelconv --decode --preview's",
                f"{shown_dots.shape} vs {None if want_dots is None else want_dots.shape}")
    notes = page.js("return document.getElementById('notes').innerText")
    verdict("3 frames" in notes and "first" in notes, "a C source of frames says that its first shows",
            repr(notes))
    # Refused in panelconv --decode's words, naming the file; and the page
    # still converts a picture after.
    text = open(datas[0], "rb").read()
    bad = {"bad-digit.txt": text[:1000] + b"G" + text[1001:],
           "short.bin": bytes(100),
           "cut.c": open(datas[1], "rb").read()[:5000],
           "long.bin": bytes(PANEL_BYTES + 7)}
    for name, data in bad.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        state = page.choose(path)
        r = subprocess.run([panelconv, "--decode", name, "-o", os.path.join(work, "no.png")], cwd=work,
                           capture_output=True, text=True)
        said = r.stderr.strip().removeprefix("panelconv: ")
        verdict(r.returncode != 0 and state == "error" and page.error() == said and
                not page.js("return window.panelconv.decoded"),
                f"{name} is refused as panelconv --decode refuses it",
                f"page {page.error()!r}, panelconv {said!r}")
    state = page.choose(rgb)
    verdict(state == "ready" and not page.js("return window.panelconv.decoded") and
            not page.js("return document.getElementById('frames-choice').checkVisibility()"),
            "a picture converts again after panel data, a still one offering no frames")



def page_checks(page, server, site, panelconv, fixtures, work, verdict):
    """What the page does for its own users beyond the bytes: opened from a
    folder, an offset retyped, device pixel ratios, widths, drops, pastes,
    animations and a photo larger than the panel."""
    def b64(path):
        return base64.b64encode(open(path, "rb").read()).decode()

    def cli(argv, source, fmt="text"):
        out = os.path.join(work, "cli" + EXTENSIONS[fmt])
        if os.path.exists(out):
            os.remove(out)
        code, message = run(panelconv, argv + (["--format", fmt] if fmt != "text" else []), source, out)
        return code, message.removeprefix("panelconv: "), open(out, "rb").read() if code == 0 else b""

    # Retyping the crop offset: the last good preview and downloads stay, the
    # reason shows without moving the layout, and what panelconv takes
    # (leading zeros) or refuses (12.5, 1e2, -1, +1, a space) is taken or
    # refused the same, in its words.
    page.set_options()
    rgb = fixtures["rgb.png"]
    page.choose(rgb)
    field = page.element("crop-x")
    where = "return ['crop-x', 'crop-y', 'levels'].map(i => document.getElementById(i).getBoundingClientRect().top)"
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("12")
    page.settle()
    top = page.js(where)
    good_dots = page.js("return document.getElementById('preview').toDataURL()")
    good_command = page.js("return document.getElementById('command').textContent")
    # Typed as a person types (select all, Backspace; 12.5 key by key, whose
    # last good prefix is 12), or put in whole as a paste puts it.
    for typed, how in (("", "typed"), ("12.5", "typed"), ("1e2", "pasted"), ("-1", "pasted"),
                       ("+1", "pasted"), (" 1", "pasted"), ("1 ", "pasted"), ("0x1", "pasted"),
                       ("99999999999", "pasted")):
        if how == "typed":
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(Keys.BACKSPACE)
            if typed:
                field.send_keys(typed)
        else:
            page.js("const f = document.getElementById('crop-x'); f.value = arguments[0];"
                    "f.dispatchEvent(new Event('input'));", typed)
        page.settle()
        code, message, _ = cli(["--crop", f"{typed},0"], rgb)
        # panelconv names its option before the core's sentence and points
        # to its help after it.
        message = message.removeprefix("--crop ").removesuffix(" (see panelconv --help)")
        shown = page.js("return document.getElementById('offset-message').textContent")
        kept = (page.js("return document.getElementById('preview').toDataURL()") == good_dots and
                page.js("return document.getElementById('command').textContent") == good_command and
                not page.js("return document.getElementById('download-text').disabled"))
        verdict(code != 0 and shown == message and kept and page.js(where) == top,
                f"a crop offset {how} as {typed!r} is refused as panelconv refuses it, "
                "keeping the last preview and the layout",
                f"panelconv {code} {message!r}; page {shown!r}, kept {kept}, tops {page.js(where)} vs {top}")
    for typed, argv in (("007", ["--crop", "007,0"]), ("30", ["--crop", "30,0"])):
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(typed)
        page.settle()
        _, _, want = cli(argv, rgb)
        got = page.download("download-text", "rgb.txt")
        shown = page.js("const m = document.getElementById('offset-message');"
                        "return m.classList.contains('problem') ? m.textContent : ''")
        verdict(got == want and not shown, f"a crop offset typed as {typed!r} converts as panelconv {' '.join(argv)}",
                f"message {shown!r}")
    # The code box shows the C source its download holds, as panelconv
    # --format c writes it.
    _, _, want = cli(["--crop", "30,0"], rgb, "c")
    shown = page.js("return document.querySelector('#c-source code').textContent").encode()
    verdict(shown == want == page.download("download-c", "rgb.c"),
            "the code box shows the C source panelconv --format c writes", f"{len(shown)} vs {len(want)} bytes")
    # The array's name and the header, as --name and --header give them.
    page.js("const n = document.getElementById('c-name'); n.value = 'logo_1'; n.dispatchEvent(new Event('input'));"
            "document.getElementById('c-header').click()")
    out = os.path.join(work, "logo.c")
    code, message = run(panelconv, ["--crop", "30,0", "--format", "c", "--name", "logo_1", "--header"], rgb, out)
    want_c = open(out, "rb").read() if code == 0 else b"?"
    want_h = open(os.path.join(work, "logo.h"), "rb").read() if code == 0 else b"?"
    got_c, got_h = page.download("download-c", "rgb.c"), page.download("download-header", "rgb.h")
    shown = page.js("return document.querySelector('#c-source code').textContent").encode()
    verdict(got_c == want_c and shown == want_c and got_h == want_h,
            "the C source and header with a name are panelconv --name logo_1 --header's",
            f"{message}; c {len(got_c)} vs {len(want_c)}, h {len(got_h)} vs {len(want_h)}")
    for name in ("2x", "int", "a-b"):
        page.js("const n = document.getElementById('c-name'); n.value = arguments[0];"
                "n.dispatchEvent(new Event('input'));", name)
        code, message = run(panelconv, ["--format", "c", "--name", name], rgb, out)
        message = message.removeprefix("panelconv: ").removesuffix(" (see panelconv --help)")
        said = page.js("return document.getElementById('c-name-message').textContent")
        verdict(code != 0 and said == message, f"the name {name!r} is refused as panelconv refuses it",
                f"page {said!r}, panelconv {message!r}")
    page.js("const n = document.getElementById('c-name'); n.value = ''; n.dispatchEvent(new Event('input'));"
            "document.getElementById('c-header').click()")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("0")
    page.settle()

    # At device pixel ratios 1.25 and 1.5 every cell of the dot preview takes
    # the same whole number of device pixels, in both directions.
    white = os.path.join(work, "all-white.png")
    Image.new("RGB", (W, H), (255, 255, 255)).save(white)
    page.choose(white)
    try:
        for ratio in (1.25, 1.5):
            page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 1000, "deviceScaleFactor": ratio, "mobile": False})
            page.js("document.getElementById('zoom-2').click(); document.getElementById('zoom-1').click()")
            page.settle()
            # Everything but the dots black, so that the lit runs are the dots.
            page.js("for (const e of document.querySelectorAll('body, body *'))"
                    "  if (e.id !== 'preview') e.style.background = '#000', e.style.color = '#000';")
            r = page.js("window.scrollTo(0, 0);"
                        "const r = document.getElementById('preview').getBoundingClientRect();"
                        "return [r.left, r.top, r.width, r.height]")
            shot = page.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
            import io
            grey = np.asarray(Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("L"))
            x0, y0 = int(r[0] * ratio) - 2, int(r[1] * ratio) - 2
            grey = grey[y0:y0 + int(r[3] * ratio) + 4, x0:x0 + int(r[2] * ratio) + 4]
            runs_ok = []
            for axis, count in ((0, W), (1, H)):
                lit = grey.max(axis=axis) > 128
                inside = np.flatnonzero(lit)
                lit = lit[inside.min():inside.max() + 1] if inside.size else lit
                edges = np.flatnonzero(np.diff(lit.astype(int)))
                starts = [0] + list(edges + 1)
                lengths = np.diff(starts + [len(lit)])
                values = [lit[s] for s in starts]
                dots = [n for n, v in zip(lengths, values) if v]
                gaps = [n for n, v in zip(lengths, values) if not v]
                runs_ok.append((len(dots) == count and len(set(dots)) == 1 and len(set(gaps)) == 1,
                                sorted(set(dots)), sorted(set(gaps))))
            # Each cell is the whole number of device pixels nearest its 4 x 5
            # CSS pixels: 1.5 x 5 = 7.5 cannot be kept exactly.
            size_ok = (abs(r[2] / W - 4) <= 0.5 / ratio + 1e-6 and abs(r[3] / H - 5) <= 0.5 / ratio + 1e-6)
            verdict(all(ok for ok, _, _ in runs_ok) and size_ok,
                    f"every dot cell takes the same device pixels at ratio {ratio}",
                    f"rows/columns (even, dots, gaps) {runs_ok}, shown {r[2]:.2f} x {r[3]:.2f} CSS px")
    finally:
        page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        page.js("for (const e of document.querySelectorAll('body, body *')) e.style.background = e.style.color = ''")

    # With the source beside the prepared picture the page stays within the
    # window's width at every zoom and width.
    page.choose(fixtures["large.jpg"])
    page.js("const c = document.getElementById('compare'); if (!c.checked) c.click()")
    try:
        for width in (320, 800, 1280, 1920):
            for zoom in ("1", "2", "4"):
                page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})
                page.js(f"document.getElementById('zoom-{zoom}').click()")
                page.settle()
                wide = page.js("const d = document.documentElement; return [d.scrollWidth, d.clientWidth]")
                verdict(wide[0] <= wide[1], f"the source beside the preview fits {width} px at {zoom}x",
                        f"{wide[0]} px of content in {wide[1]} px")
    finally:
        page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        page.js("document.getElementById('compare').click(); document.getElementById('zoom-1').click()")

    # A photo larger than the panel: the page says how little of it a crop at
    # 0,0 shows and offers Fill and Fit at once; the downloads stay in view at
    # 1280 x 1000; the page speaks of itself, not of a window.
    page.set_options()
    page.choose(fixtures["large.jpg"])
    offer = page.js("const s = document.getElementById('suggestion'); return s.hidden ? '' : s.innerText")
    verdict("2400 × 1800" in offer and "Fill" in offer, "a photo larger than the panel is offered Fill at once",
            repr(offer))
    page.js("window.scrollTo(0, 0)")
    low = page.js("return document.getElementById('download-c').getBoundingClientRect().bottom")
    verdict(low <= page.js("return window.innerHeight"), "the downloads are in view at 1280 x 1000",
            f"bottom at {low}")
    page.element("suggest-fill").click()
    page.settle()
    _, _, want = cli(["--fill"], fixtures["large.jpg"])
    got = page.download("download-text", "large.txt")
    verdict(got == want and page.js("return document.getElementById('suggestion').hidden"),
            "its Fill converts as panelconv --fill")
    text = page.js("return document.body.innerText").lower()
    verdict("the window" not in text, "the page speaks of itself, not of the window")
    names = page.js("return [...document.getElementById('levels').options].map(o => o.text)")
    summary = page.js("return document.getElementById('levels-summary').textContent")
    verdict(all(" " not in n for n in names) and summary, "the levels show their names, the summary below",
            f"{names}, {summary!r}")

    # Dropped or pasted, a picture's name shows in the file picker; two
    # dropped say that only the first converts; an animation says that its
    # first frame is converted.
    page.set_options()
    pal8 = os.path.join(DATA, "fixtures", "pal8.bmp")
    rgb24 = os.path.join(DATA, "fixtures", "rgb24.bmp")
    for how, name in (("paste", "pal8.bmp"), ("drop", "rgb24.bmp")):
        before = page.js("return window.panelconv.timings.length")
        page.js(TRANSFER, b64(os.path.join(DATA, "fixtures", name)), name, how)
        page.wait(lambda: page.js("return window.panelconv.timings.length") > before, f"the {how}")
        page.settle()
        shown = page.js("return document.getElementById('file').files[0]?.name")
        verdict(shown == name, f"the picker names the picture given by {how}", repr(shown))
    before = page.js("return window.panelconv.timings.length")
    page.js(TWO_FILES, [[b64(pal8), "pal8.bmp"], [b64(rgb24), "rgb24.bmp"]])
    page.wait(lambda: page.js("return window.panelconv.timings.length") > before, "the drop of two")
    page.settle()
    notes = page.js("return document.getElementById('notes').innerText")
    got = page.download("download-text", "pal8.txt")
    verdict("2 files dropped" in notes and "pal8.bmp" in notes and
            got == open(os.path.join(DATA, "fixtures", "pal8.txt"), "rb").read(),
            "two files dropped: the first converts, and the page says so", repr(notes))
    frames = [Image.new("RGB", (40, 30), c) for c in ((255, 0, 0), (0, 255, 0), (0, 0, 255))]
    animated = os.path.join(work, "three.gif")
    frames[0].save(animated, save_all=True, append_images=frames[1:], duration=100, loop=0)
    page.choose(animated)
    notes = page.js("return document.getElementById('notes').innerText")
    _, _, want = cli([], animated)
    got = page.download("download-text", "three.txt")
    verdict("3 frames" in notes and "first frame" in notes and got == want,
            "an animation says that its first frame converts", f"{notes!r}, {len(got)} vs {len(want)} bytes")
    page.choose(rgb)
    notes = page.js("return document.getElementById('notes').innerText")
    verdict(not notes.strip(), "a still picture after it has no such note", repr(notes))


# The firmware's output options: each row sets the page's controls and
# gives the panelconv options they stand for. Every download must equal
# what panelconv writes with them in its format, the command shown for it
# must be one that writes those bytes when run, and where panelconv refuses
# the options with a format (--compress with text, --static with --header)
# the page refuses that download in the same words.
FIRMWARE_CASES = [
    ({"progmem": True}, ["--progmem"]),
    ({"align": "4"}, ["--align", "4"]),
    ({"align": "64", "progmem": True, "static": True}, ["--progmem", "--align", "64", "--static"]),
    ({"static": True, "header": True}, ["--header", "--static"]),
    ({"compress": "rle"}, ["--compress", "rle"]),
    ({"compress": "rle", "header": True, "progmem": True, "align": "16", "name": "logo_1"},
     ["--name", "logo_1", "--header", "--progmem", "--align", "16", "--compress", "rle"]),
]
C_ONLY = {"--name", "--header", "--progmem", "--align", "--static"}


def set_firmware(page, progmem=False, static=False, align="", compress="", header=False, name=""):
    for id_, on in (("progmem", progmem), ("static", static), ("c-header", header)):
        if page.element(id_).is_selected() != on:
            page.element(id_).click()
    Select(page.element("align")).select_by_value(align)
    Select(page.element("compress")).select_by_value(compress)
    page.js("const n = document.getElementById('c-name'); n.value = arguments[0];"
            "n.dispatchEvent(new Event('input'));", name)
    page.settle()


def firmware_checks(page, panelconv, work, verdict):
    """The firmware's options as the page offers them, against panelconv."""
    # A logo of three flat colours with an outline, which compresses, and a
    # photo, which is kept raw behind the method byte.
    logo = np.zeros((H, W, 3), np.uint8)
    logo[:] = (250, 250, 245)
    logo[8:58, 10:88] = (20, 60, 160)
    logo[8, 10:88] = logo[57, 10:88] = logo[8:58, 10] = logo[8:58, 87] = (0, 0, 0)
    logo[25:40, 30:70] = (230, 40, 30)
    pictures = {"logo.png": Image.fromarray(logo, "RGB"),
                "photo.png": Image.open(os.path.join(ROOT, "bench", "photos", "coffee.png"))
                .convert("RGB").resize((W, H), Image.LANCZOS)}
    shell_dir = os.path.join(work, "firmware")
    os.makedirs(shell_dir, exist_ok=True)
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(panelconv)) + ":" + os.environ["PATH"])
    page.set_options()
    usage = subprocess.run([panelconv, "--help"], capture_output=True, text=True).stdout
    offered = page.js("return [...document.getElementById('compress').options].map(o => o.value)")
    verdict(offered == [""] + re.findall(r"^ {6}--compress ([a-z0-9]+) ", usage, re.M),
            "the page offers the compressions panelconv lists", str(offered))
    offered = page.js("return [...document.getElementById('align').options].map(o => o.value)")
    taken = [str(n) for n in range(1, 129)
             if run(panelconv, ["--format", "c", "--align", str(n)], os.path.join(DATA, "fixtures", "rgb24.bmp"),
                    os.path.join(work, "align.c"))[0] == 0]
    verdict(offered == [""] + taken, "the page offers the alignments panelconv takes",
            f"page {offered}, panelconv {taken}")
    hidden = page.js("return [...document.querySelectorAll('.frames-only')].every(e => e.hidden)")
    verdict(hidden, "a still picture is offered no frame layouts")
    for stem_name, image in pictures.items():
        path = os.path.join(shell_dir, stem_name)
        image.save(path)
        stem = os.path.splitext(stem_name)[0]
        page.choose(path)
        for controls, argv in FIRMWARE_CASES:
            set_firmware(page, **controls)
            label = f"{stem_name} {' '.join(argv)}"
            for fmt in ("text", "c", "binary"):
                words = ["--format", fmt] if fmt != "text" else []
                i = 0
                while i < len(argv):  # the C source's own options are the C download's alone
                    take = 2 if argv[i] in ("--name", "--align", "--compress") else 1
                    if fmt == "c" or argv[i] not in C_ONLY:
                        words += argv[i:i + take]
                    i += take
                out = os.path.join(work, "want" + EXTENSIONS[fmt])
                for old in (out, os.path.join(work, "want.h")):
                    if os.path.exists(old):
                        os.remove(old)
                code, message = run(panelconv, words, path, out)
                shown = page.element("command" if fmt == "text" else f"command-{fmt}").text
                button = page.element(BUTTONS[fmt])
                if code != 0:
                    why = message.removeprefix("panelconv: ").removesuffix(" (see panelconv --help)")
                    verdict(code == 2 and shown == f"refused: {why}" and not button.is_enabled() and
                            why in page.element("firmware-message").text,
                            f"{label} [{fmt}] is refused as panelconv refuses it",
                            f"panelconv {code} {why!r}; page {shown!r}, enabled {button.is_enabled()}")
                    continue
                want = open(out, "rb").read()
                got = page.download(BUTTONS[fmt], stem + EXTENSIONS[fmt])
                for old in os.listdir(shell_dir):
                    if not old.endswith(".png"):
                        os.remove(os.path.join(shell_dir, old))
                ran = subprocess.run(["sh", "-c", shown], cwd=shell_dir, env=env, capture_output=True, text=True)
                made = os.path.join(shell_dir, stem + EXTENSIONS[fmt])
                wrote = open(made, "rb").read() if os.path.exists(made) else b""
                verdict(got == want and wrote == want, f"{label} [{fmt}] is {' '.join(['panelconv', *words])}'s",
                        f"{len(got)} vs {len(want)} bytes; the command shown {shown!r} wrote {len(wrote)}"
                        f" {ran.stderr.strip()}")
                if fmt == "c" and "--header" in words:
                    got_h = page.download("download-header", stem + ".h")
                    want_h = open(os.path.join(work, "want.h"), "rb").read()
                    made_h = os.path.join(shell_dir, stem + ".h")
                    wrote_h = open(made_h, "rb").read() if os.path.exists(made_h) else b""
                    verdict(got_h == want_h == wrote_h, f"{label} [header] is panelconv's",
                            f"{len(got_h)} vs {len(want_h)} bytes")
        set_firmware(page)


def main():
    site, panelconv = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="panelconv-web-test-")
    results = {"passed": 0, "failed": 0}
    failures = []

    def verdict(ok, label, detail=""):
        results["passed" if ok else "failed"] += 1
        if not ok:
            failures.append(f"{label}: {detail}")
        print(f"{'ok  ' if ok else 'FAIL'} {label}{' — ' + detail if detail and not ok else ''}")

    def reference(c, fmt):
        """What panelconv writes for the row in FORMAT: (exit code, message,
        bytes)."""
        source = c["path"]
        out = os.path.join(work, "expected" + EXTENSIONS[fmt])
        if os.path.exists(out):
            os.remove(out)
        argv = c["argv"] + (["--format", fmt] if fmt != "text" else [])
        code, message = run(panelconv, argv, source, out)
        data = open(out, "rb").read() if code == 0 else b""
        return code, message.removeprefix("panelconv: ").replace(source, os.path.basename(source)), data

    server = Server(site)
    fixtures = make_fixtures(work)
    # A first untagged JPEG fetches libjpeg and no other format's library,
    # nor LittleCMS.
    page = Page(server.url)
    try:
        state = page.choose(fixtures["photo.jpg"])
        fetched = page.js("return performance.getEntriesByType('resource')"
                          ".map(e => e.name.split('/').pop())")
        libraries = sorted(n for n in fetched if n.endswith(".wasm") and n != "panelconv.wasm")
        verdict(state == "ready" and libraries == ["libjpeg.wasm"],
                "a first untagged JPEG fetches libjpeg alone", f"{state}, fetched {libraries}")
        state = page.choose(fixtures["adobe-rgb.png"])
        fetched = page.js("return performance.getEntriesByType('resource')"
                          ".map(e => e.name.split('/').pop())")
        verdict(state == "ready" and {"libpng.wasm", "liblcms2.wasm"} <= set(fetched),
                "a tagged PNG then fetches libpng and LittleCMS", f"{state}, fetched {fetched}")
        opened_from_folder(page, site, verdict)
    finally:
        page.close()
    page = Page(server.url)
    # PANELCONV_WEB_CHECKS=page runs the page's own checks alone, while the
    # page is worked on; =decode or =frames those parts of them alone.
    only = os.environ.get("PANELCONV_WEB_CHECKS", "")
    try:
        # =firmware the firmware's checks alone.
        if only in ("", "page", "decode"):
            decode_checks(page, panelconv, fixtures, work, verdict)
        if only in ("", "page", "frames"):
            frames_checks(page, panelconv, work, verdict)
        if only in ("decode", "frames"):
            return finish(results, failures)
        if only != "firmware":
            page_checks(page, server, site, panelconv, fixtures, work, verdict)
        firmware_checks(page, panelconv, work, verdict)
        for c in ([] if only in ("page", "firmware") else cases(fixtures, work)):
            options = {"placement": "crop", "crop": (0, 0), "background": None, "levels": "cut",
                       "viewing": None, **c["options"]}
            page.set_options(**options)
            shown = os.path.relpath(c["path"], ROOT) if c["path"].startswith(ROOT) \
                else os.path.basename(c["path"])
            label = f"{shown} {' '.join(c['argv']) or '(defaults)'}"
            state = page.choose(c["path"])
            code, message, _ = reference(c, "text")
            if c["expect"] == "same-as-cli" and code != 0:
                # Refused in panelconv's own words.
                said = page.error()
                verdict(state == "error" and said == message,
                        label, f"page says {said!r}, panelconv {message!r}")
                continue
            if code != 0:
                verdict(False, label, f"panelconv failed: {message}")
                continue
            if state != "ready":
                verdict(False, label, f"the page refused it: {page.error()}")
                continue
            stem = os.path.splitext(os.path.basename(c["path"]))[0]
            for fmt in c["formats"]:
                got = page.download(BUTTONS[fmt], stem + EXTENSIONS[fmt])
                code, message, want = reference(c, fmt)
                flabel = f"{label} [{fmt}]"
                if code != 0:
                    verdict(False, flabel, f"panelconv failed: {message}")
                    continue
                if got != want:
                    a, b = levels_of(fmt, got), levels_of(fmt, want)
                    apart = np.any(a != b, axis=-1)
                    verdict(False, flabel, f"bytes differ: {apart.mean():.1%} of the pixels, at "
                            f"most {int(np.max(np.abs(a.astype(int) - b)))} level(s) apart")
                else:
                    verdict(True, flabel)
        # The figure beside the preview is panelconv --report's.
        page.set_options(placement="fill", levels="diffusion", viewing=(70, 0.3))
        state = page.choose(fixtures["rgb.png"])
        seen = page.js("return window.panelconv.visibleError")
        code, message = run(panelconv, ["--fill", "--levels", "diffusion", "--pixels-per-degree",
                                        "40.73", "--report"], fixtures["rgb.png"],
                            os.path.join(work, "x.txt"))
        told = f"mean={seen['mean']:.2f} p95={seen['p95']:.2f} ppd=40.73" if seen else None
        verdict(state == "ready" and told is not None and message.endswith(told),
                "the page's visible error is panelconv --report's", f"page {told}, panelconv {message!r}")
        # Refused files: one message naming the file, and the page still works.
        page.set_options()
        for name in ("empty.bmp", "notes.bmp", "broken.png", "wide-header.png"):
            state = page.choose(fixtures[name])
            code, message = run(panelconv, [], fixtures[name], os.path.join(work, "x.txt"))
            cli = message.removeprefix("panelconv: ").replace(fixtures[name], name)
            shown = page.error()
            ok = state == "error" and shown == cli
            verdict(ok, f"refuses {name}", f"page says {shown!r}; panelconv says {cli!r}")
        state = page.choose(os.path.join(DATA, "fixtures", "rgb24.bmp"))
        text = page.download("download-text", "rgb24.txt") if state == "ready" else b""
        verdict(text == open(os.path.join(DATA, "fixtures", "rgb24.txt"), "rb").read(),
                "converts again after refusals")
        # The command shown, pasted into a POSIX shell, writes the bytes the
        # page downloads, whatever the name holds; the PowerShell form quotes
        # as PowerShell reads it back.
        # Each name, and the PowerShell forms of it and of its text's name.
        awkward = {"it's #1 $HOME.bmp": "'it''s #1 $HOME.bmp' 'it''s #1 $HOME.txt'",
                   "-rf;a.bmp": "-- '-rf;a.bmp' '-rf;a.txt'"}
        page.set_options(placement="fit", background="#204060", levels="diffusion")
        for name, powershell_names in awkward.items():
            path = os.path.join(work, name)
            shutil.copy(os.path.join(DATA, "fixtures", "rgb24.bmp"), path)
            Select(page.element("shell")).select_by_value("posix")
            state = page.choose(path)
            stem = os.path.splitext(name)[0]
            got = page.download("download-text", stem + ".txt") if state == "ready" else b""
            command = page.element("command").text
            shell_dir = os.path.join(work, "sh")
            os.makedirs(shell_dir, exist_ok=True)
            shutil.copy(path, os.path.join(shell_dir, name))
            env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(panelconv)) + ":" + os.environ["PATH"])
            ran = subprocess.run(["sh", "-c", command], cwd=shell_dir, env=env, capture_output=True, text=True)
            made = os.path.join(shell_dir, stem + ".txt")
            wrote = open(made, "rb").read() if os.path.exists(made) else b""
            verdict(ran.returncode == 0 and got and wrote == got,
                    f"the POSIX command for {name!r}, run by sh, writes the page's text",
                    f"{command!r}: {ran.stderr.strip()}")
            Select(page.element("shell")).select_by_value("powershell")
            shown = page.element("command").text
            verdict(shown == "panelconv --fit --background '#204060' --levels diffusion " + powershell_names,
                    f"the PowerShell command for {name!r} quotes as PowerShell reads it", shown)
        Select(page.element("shell")).select_by_value("posix")
        page.set_options()
        # Dropped anywhere on the page, or pasted, a picture converts as chosen.
        for how in ("drop", "paste"):
            path = os.path.join(DATA, "fixtures", "pal8.bmp")
            before = page.js("return window.panelconv.timings.length")
            page.js(TRANSFER, base64.b64encode(open(path, "rb").read()).decode(), "pal8.bmp", how)
            page.wait(lambda: page.js("return window.panelconv.timings.length") > before,
                      f"the {how}")
            page.settle()
            got = page.download("download-text", "pal8.txt") if page.state() == "ready" else b""
            verdict(got == open(os.path.join(DATA, "fixtures", "pal8.txt"), "rb").read(),
                    f"converts a picture given by {how}")
        # Every control is labelled and reached with the keyboard.
        unlabelled = page.js(
            "return [...document.querySelectorAll('input, select, button')]"
            ".filter(e => !(e.labels?.length || e.getAttribute('aria-label') || e.textContent.trim()))"
            ".map(e => e.id)")
        verdict(not unlabelled, "every control has a label", str(unlabelled))
        wanted = set(page.js(
            "return [...document.querySelectorAll('input, select, button')]"
            ".filter(e => !e.disabled && (e.type !== 'radio' || e.checked) && e.checkVisibility())"
            ".map(e => e.id)"))
        page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
        reached = set()
        for _ in range(3 * len(wanted)):
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            reached.add(page.js("return document.activeElement.id"))
        verdict(wanted <= reached, "the keyboard reaches every control",
                f"not reached: {sorted(wanted - reached)}")
        # On a phone's 320 px the page never scrolls sideways: a wide preview
        # scrolls in its own box.
        page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 320, "height": 640, "deviceScaleFactor": 1, "mobile": False})
        try:
            for zoom in ("1", "2", "4"):
                page.js(f"document.getElementById('zoom-{zoom}').click()")
                page.settle()
                wide = page.js("const d = document.documentElement;"
                               "return [d.scrollWidth, d.clientWidth]")
                verdict(wide[0] <= wide[1], f"fits 320 px at {zoom}x",
                        f"{wide[0]} px of content in {wide[1]} px")
        finally:
            page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        # The clipboard holds the very text.
        page.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": server.url.rstrip("/"),
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        page.element("copy-text").click()
        page.wait(lambda: "Copied" in page.js("return document.getElementById('status').textContent"),
                  "the copy")
        copied = page.driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0], e => arguments[0]('!' + e))")
        verdict(copied.encode() == got, "copies the text to the clipboard")
        # The page offers the level modes of the core's table, the ones
        # panelconv --help lists.
        usage = subprocess.run([panelconv, "--help"], capture_output=True, text=True).stdout
        listed = re.search(r"--levels MODE +one of:\n((?: {20,}.*\n)+)", usage)
        modes = re.findall(r"^ {20,}([a-z][a-z-]*)  ", listed[1], re.M) if listed else []
        offered = page.js("return [...document.getElementById('levels').options].map(o => o.value)")
        verdict(modes and offered == modes, "the page offers the level modes panelconv lists",
                f"page {offered}, panelconv {modes}")
        # ... and the placements, the named colours and the output formats.
        placing = usage[usage.index("Placing the picture"):usage.index("--background COLOUR")]
        placements = re.findall(r"^ {6}--([a-z-]+)", placing, re.M)
        offered = page.js("return [...document.querySelectorAll('input[name=placement]')]"
                          ".map(i => i.value)")
        verdict(placements and offered == placements, "the page offers the placements panelconv lists",
                f"page {offered}, panelconv {placements}")
        named = re.search(r"COLOUR is #RRGGBB, RRGGBB\s+or ([^.]*)\.", usage)
        colours = re.split(r",\s+|\s+or\s+", named[1]) if named else []
        offered = page.js("return [...document.querySelectorAll('#named-colours option')]"
                          ".map(o => o.label)")
        verdict(colours and offered == colours, "the page offers the colours panelconv names",
                f"page {offered}, panelconv {colours}")
        listed = re.search(r"--format FORMAT\n((?: {20,}.*\n)+)", usage)
        formats = re.findall(r"(?:^|; )([a-z]+): ", " ".join(listed[1].split())) if listed else []
        offered = page.js("return [...document.querySelectorAll('#downloads button')]"
                          ".map(b => b.id.replace('download-', ''))")
        verdict(formats and offered == formats, "the page downloads the formats panelconv writes",
                f"page {offered}, panelconv {formats}")
        check_all_colours(page, panelconv, work, verdict)
        errors = [e for e in page.driver.get_log("browser") if e["level"] == "SEVERE"]
        verdict(not errors, "no errors in the browser's console", str(errors[:3]))
    finally:
        page.close()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    return finish(results, failures)


def finish(results, failures):
    for f in failures:
        print("failed:", f)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
