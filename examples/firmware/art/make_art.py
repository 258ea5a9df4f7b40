#!/usr/bin/python3
"""Draws the example's pictures: logo.png, a still with a transparent
background, status.png, a screen of flat panels at the panel's size (which
the example stores compressed), and spinner.gif, an animation of eight
frames with their own delays. Run from this folder; the files are kept in
the tree."""
import math

from PIL import Image, ImageDraw


def logo():
    picture = Image.new("RGBA", (120, 80), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    draw.ellipse((4, 4, 76, 76), fill=(230, 120, 20, 255))
    draw.rectangle((60, 24, 116, 56), fill=(20, 110, 200, 200))
    draw.line((8, 72, 112, 8), fill=(250, 250, 250, 255), width=5)
    picture.save("logo.png", optimize=True)


def status():
    picture = Image.new("RGB", (98, 67), (16, 16, 32))
    draw = ImageDraw.Draw(picture)
    draw.rectangle((0, 0, 97, 11), fill=(20, 110, 200))
    for i, level in enumerate((0.8, 0.45, 0.6)):
        y = 18 + 16 * i
        draw.rectangle((6, y, 91, y + 9), outline=(90, 90, 110))
        draw.rectangle((8, y + 2, 8 + int(81 * level), y + 7), fill=(240, 200, 40))
    picture.save("status.png", optimize=True)


def spinner():
    frames = []
    for i in range(8):
        frame = Image.new("P", (48, 48), 0)
        frame.putpalette([16, 16, 32] + [240, 200, 40] + [90, 90, 110] + [0, 0, 0] * 253)
        draw = ImageDraw.Draw(frame)
        for spoke in range(8):
            angle = 2 * math.pi * spoke / 8
            x, y = 24 + 16 * math.cos(angle), 24 + 16 * math.sin(angle)
            colour = 1 if spoke == i else 2
            draw.ellipse((x - 5, y - 5, x + 5, y + 5), fill=colour)
        frames.append(frame)
    # A longer pause on the first frame, as a real spinner's rest.
    delays = [400] + [60] * 7
    frames[0].save("spinner.gif", save_all=True, append_images=frames[1:],
                   duration=delays, loop=0, optimize=False)


logo()
status()
spinner()
