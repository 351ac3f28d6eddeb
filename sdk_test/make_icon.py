#!/usr/bin/python3
"""Draws Trellan.ico, the program's icon (resource 128): a slate tile with a teal board and
a white T. Run it again after a change and commit its output; the build only embeds it.

    /usr/bin/python3 sdk_test/make_icon.py
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SLATE = (0x1C, 0x26, 0x2E, 255)
TEAL = (0x00, 0x9F, 0xB9, 255)
WHITE = (255, 255, 255, 255)


def tile(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = size / 32.0
    d.rounded_rectangle((0, 0, size - 1, size - 1), radius=int(6 * s), fill=SLATE)
    d.rounded_rectangle((4 * s, 4 * s, size - 1 - 4 * s, size - 1 - 4 * s), radius=int(3 * s), fill=TEAL)
    d.rectangle((9 * s, 8 * s, 23 * s - 1, 12 * s - 1), fill=WHITE)
    d.rectangle((14 * s, 12 * s, 18 * s - 1, 25 * s - 1), fill=WHITE)
    return img


if __name__ == "__main__":
    big = tile(48)
    # Bitmap entries: every loader of the platform reads them.
    big.save(os.path.join(HERE, "Trellan.ico"), sizes=[(16, 16), (32, 32), (48, 48)],
             bitmap_format="bmp", append_images=[tile(16), tile(32)])
