#!/usr/bin/python3
"""Draws the monitoring program's pictures: png/<number>.png and the program icon.

One look for the whole skin: a dark slate body, teal accents (the titles' 0x009FB9, the
version text's 0x1288A1), white captions drawn by the program on top. Run it again after a
change and commit its output; the build only embeds the files.

    /usr/bin/python3 monitor/resources/make_pictures.py
"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "png")
FONT_DIR = "/usr/share/fonts/truetype/liberation"

TEAL = (0x00, 0x9F, 0xB9, 255)
DEEP_TEAL = (0x12, 0x88, 0xA1, 255)
LIGHT_TEAL = (0x5C, 0xD3, 0xE6, 255)
BODY = (0x1C, 0x26, 0x2E, 255)
BODY_DARK = (0x12, 0x19, 0x1F, 255)
PANEL = (0x26, 0x33, 0x3D, 255)
PANEL_LIGHT = (0x33, 0x44, 0x50, 255)
STEEL = (0x8A, 0x9B, 0xA6, 255)
WHITE = (255, 255, 255, 255)
AMBER = (0xF2, 0xA9, 0x00, 255)
RED = (0xE0, 0x3C, 0x31, 255)
GREEN = (0x3C, 0xC8, 0x5A, 255)
CLEAR = (0, 0, 0, 0)
TAB_SELECTED_BASE = (0x05, 0x08, 0x0A, 255)


def font(size, bold=True):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def canvas(w, h, fill=CLEAR):
    img = Image.new("RGBA", (w, h), fill)
    return img, ImageDraw.Draw(img)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(4))


def vgradient(img, box, top, bottom, radius=0):
    x0, y0, x1, y1 = box
    band = Image.new("RGBA", (x1 - x0, y1 - y0))
    d = ImageDraw.Draw(band)
    h = max(1, y1 - y0 - 1)
    for y in range(y1 - y0):
        d.line([(0, y), (x1 - x0, y)], fill=mix(top, bottom, y / h))
    mask = Image.new("L", band.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, band.size[0] - 1, band.size[1] - 1], radius, fill=255)
    img.paste(band, (x0, y0), mask)


def text_center(d, box, text, size, fill, bold=True):
    f = font(size, bold)
    l, t, r, b = d.textbbox((0, 0), text, font=f)
    x = box[0] + (box[2] - box[0] - (r - l)) / 2 - l
    y = box[1] + (box[3] - box[1] - (b - t)) / 2 - t
    d.text((x, y), text, font=f, fill=fill)


def save(number, img, alpha=True):
    if not alpha:
        img = img.convert("RGB")
    img.save(os.path.join(OUT, "%d.png" % number), optimize=True)


# ---- glyphs, drawn into a box ----------------------------------------------------------

def glyph_thermometer(d, box, color):
    x0, y0, x1, y1 = box
    cx = (x0 + x1) / 2
    w = (x1 - x0)
    r = w * 0.28
    d.rounded_rectangle([cx - r * 0.55, y0, cx + r * 0.55, y1 - r * 1.6], r * 0.55, outline=color, width=2)
    d.ellipse([cx - r, y1 - 2 * r, cx + r, y1], fill=color)
    d.line([(cx, y0 + r), (cx, y1 - r)], fill=color, width=2)


def glyph_fan(d, box, color):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    r = min(x1 - x0, y1 - y0) / 2
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=color, width=2)
    for k in range(3):
        a = k * 2 * math.pi / 3
        pts = [(cx, cy)]
        for s in range(6):
            t = a + s * 0.22
            rr = r * (0.35 + 0.1 * s)
            pts.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
        pts.append((cx + r * 0.3 * math.cos(a + 1.2), cy + r * 0.3 * math.sin(a + 1.2)))
        d.polygon(pts, fill=color)
    d.ellipse([cx - r * 0.18, cy - r * 0.18, cx + r * 0.18, cy + r * 0.18], fill=BODY_DARK)


def glyph_clock(d, box, color):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2 + 1
    r = min(x1 - x0, y1 - y0) / 2 - 1
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=color, width=2)
    d.line([(cx, cy), (cx, cy - r * 0.7)], fill=color, width=2)
    d.line([(cx, cy), (cx + r * 0.5, cy + r * 0.2)], fill=color, width=2)
    d.rectangle([cx - 2, y0 - 1, cx + 2, y0 + 2], fill=color)


def glyph_chip(d, box, color):
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    d.rectangle([x0 + w * 0.2, y0 + h * 0.2, x1 - w * 0.2, y1 - h * 0.2], outline=color, width=2)
    for k in range(4):
        t = 0.28 + k * 0.15
        d.line([(x0 + w * t, y0), (x0 + w * t, y0 + h * 0.2)], fill=color, width=1)
        d.line([(x0 + w * t, y1 - h * 0.2), (x0 + w * t, y1)], fill=color, width=1)
        d.line([(x0, y0 + h * t), (x0 + w * 0.2, y0 + h * t)], fill=color, width=1)
        d.line([(x1 - w * 0.2, y0 + h * t), (x1, y0 + h * t)], fill=color, width=1)


def glyph_pins(d, box, color):
    x0, y0, x1, y1 = box
    w = x1 - x0
    for k in range(4):
        x = x0 + w * (0.12 + 0.25 * k)
        d.rectangle([x, y0 + (y1 - y0) * 0.3, x + w * 0.12, y1], fill=color)
    d.rectangle([x0, y0, x1, y0 + (y1 - y0) * 0.3], outline=color, width=2)


def glyph_list(d, box, color):
    x0, y0, x1, y1 = box
    h = (y1 - y0)
    for k in range(4):
        y = y0 + h * (0.1 + 0.25 * k)
        d.ellipse([x0, y, x0 + 3, y + 3], fill=color)
        d.line([(x0 + 6, y + 1.5), (x1, y + 1.5)], fill=color, width=2)


def glyph_gear(d, box, color):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    r = min(x1 - x0, y1 - y0) / 2
    for k in range(8):
        a = k * math.pi / 4
        d.line([(cx, cy), (cx + r * math.cos(a), cy + r * math.sin(a))], fill=color, width=4)
    d.ellipse([cx - r * 0.72, cy - r * 0.72, cx + r * 0.72, cy + r * 0.72], fill=color)
    d.ellipse([cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3], fill=BODY_DARK)


def glyph_power(d, box, color, width=2):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    r = min(x1 - x0, y1 - y0) / 2 - width
    d.arc([cx - r, cy - r, cx + r, cy + r], -60, 240, fill=color, width=width)
    d.line([(cx, cy - r - width / 2), (cx, cy)], fill=color, width=width)


def glyph_smartfan(d, box, color):
    x0, y0, x1, y1 = box
    glyph_fan(d, (x0, y0, x0 + (y1 - y0), y1), color)
    xs = x0 + (y1 - y0) + 3
    pts = [(xs, y1 - 2), (xs + (x1 - xs) * 0.4, y1 - (y1 - y0) * 0.45), (x1, y0 + 2)]
    d.line(pts, fill=color, width=2)


# ---- frames ----------------------------------------------------------------------------

def window_frame(title_band=True):
    """The 567 x 500 window shape shared by the main and login backgrounds."""
    w, h = 567, 500
    img, d = canvas(w, h)
    # soft outer glow gives the layered window a visible edge
    d.rounded_rectangle([0, 0, w - 1, h - 1], 14, fill=(0, 0, 0, 90))
    vgradient(img, (2, 2, w - 2, h - 2), (0x22, 0x2E, 0x37, 255), BODY_DARK, radius=12)
    d = ImageDraw.Draw(img)
    if title_band:
        vgradient(img, (2, 2, w - 2, 34), (0x0B, 0x4F, 0x5E, 255), (0x0A, 0x2C, 0x36, 255), radius=12)
        d = ImageDraw.Draw(img)
        d.rectangle([2, 22, w - 3, 34], fill=(0x0A, 0x2C, 0x36, 255))
        d.line([(2, 34), (w - 3, 34)], fill=TEAL, width=2)
    # rivets in the corners: an industrial touch
    for (x, y) in [(10, 488), (w - 14, 488)]:
        d.ellipse([x, y, x + 4, y + 4], fill=STEEL)
    return img, d


def qorv_logo(d, x, y, size, with_tag=True):
    f = font(size)
    d.text((x, y), "Qorv", font=f, fill=TEAL)
    l, t, r, b = d.textbbox((x, y), "Qorv", font=f)
    d.polygon([(r + 4, t + 2), (r + 4 + size * 0.35, t + 2), (r + 4, t + 2 + size * 0.35)], fill=DEEP_TEAL)
    if with_tag:
        d.text((x + 2, b + 2), "HARDWARE MONITOR", font=font(max(8, size // 3)), fill=STEEL)


def main_background():
    img, d = window_frame()
    qorv_logo(d, 22, 46, 26)
    # page area behind the pages, at (14,86) 543 x 359
    d.rounded_rectangle([14, 86, 556, 444], 6, fill=PANEL, outline=(0x3A, 0x4C, 0x59, 255))
    d.line([(14, 86), (556, 86)], fill=TEAL, width=2)
    # bottom strip with the version text's place at (190,459) or (320,442)
    d.line([(20, 452), (546, 452)], fill=(0x2E, 0x3D, 0x48, 255), width=1)
    d.text((400, 470), "Board hardware management", font=font(12, False), fill=STEEL)
    save(129, img)


def login_background():
    img, d = window_frame()
    qorv_logo(d, 40, 50, 40)
    d.text((300, 70), "Select how to manage the board", font=font(14, False), fill=STEEL)
    for x in (32, 312):
        d.rounded_rectangle([x, 112, x + 224, 342], 10, outline=(0x2E, 0x3D, 0x48, 255), width=2)
    d.line([(20, 420), (546, 420)], fill=(0x2E, 0x3D, 0x48, 255), width=1)
    save(130, img)


def big_choice(number, glyph, hover):
    img, d = canvas(209, 214)
    top = (0x1E, 0x6E, 0x80, 255) if hover else (0x2A, 0x3A, 0x46, 255)
    vgradient(img, (0, 0, 209, 214), top, BODY_DARK, radius=12)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 208, 213], 12, outline=LIGHT_TEAL if hover else TEAL, width=3)
    glyph(d, (54, 30, 154, 130), WHITE if hover else LIGHT_TEAL)
    d.line([(30, 160), (178, 160)], fill=TEAL, width=1)
    save(number, img)


def glyph_monitor(d, box, color):
    x0, y0, x1, y1 = box
    d.rounded_rectangle([x0, y0, x1, y1 - 22], 6, outline=color, width=5)
    d.rectangle([x0 + 40, y1 - 22, x1 - 40, y1 - 8], fill=color)
    d.rectangle([x0 + 20, y1 - 8, x1 - 20, y1], fill=color)
    glyph_chip(d, (x0 + 28, y0 + 14, x1 - 28, y1 - 36), color)


def glyph_network(d, box, color):
    x0, y0, x1, y1 = box
    cx = (x0 + x1) / 2
    d.rounded_rectangle([x0, y0, x0 + 40, y0 + 30], 4, outline=color, width=4)
    d.rounded_rectangle([x1 - 40, y0, x1, y0 + 30], 4, outline=color, width=4)
    d.rounded_rectangle([cx - 22, y1 - 34, cx + 22, y1], 4, outline=color, width=4)
    d.line([(x0 + 20, y0 + 30), (x0 + 20, y0 + 52), (x1 - 20, y0 + 52), (x1 - 20, y0 + 30)], fill=color, width=4)
    d.line([(cx, y0 + 52), (cx, y1 - 34)], fill=color, width=4)


def title_button(number, w, h, kind, hover):
    img, d = canvas(w, h)
    fill = RED if (hover and kind == "close") else ((0x1E, 0x6E, 0x80, 255) if hover else (0, 0, 0, 0))
    d.rounded_rectangle([0, 0, w - 1, h - 1], 4, fill=fill, outline=(255, 255, 255, 120) if not hover else fill)
    cx, cy = w / 2, h / 2
    if kind == "close":
        d.line([(cx - 5, cy - 5), (cx + 5, cy + 5)], fill=WHITE, width=2)
        d.line([(cx - 5, cy + 5), (cx + 5, cy - 5)], fill=WHITE, width=2)
    else:
        d.line([(cx - 5, cy + 4), (cx + 5, cy + 4)], fill=WHITE, width=2)
    save(number, img)


def check_box(number, checked, hover):
    img, d = canvas(24, 24)
    edge = LIGHT_TEAL if hover else TEAL
    d.rounded_rectangle([2, 2, 21, 21], 4, fill=PANEL_LIGHT if hover else BODY_DARK, outline=edge, width=2)
    if checked:
        d.line([(6, 12), (10, 17), (18, 6)], fill=WHITE if hover else LIGHT_TEAL, width=3)
    save(number, img)


def edit_box():
    img, d = canvas(81, 26)
    d.rounded_rectangle([0, 0, 80, 25], 4, fill=(0xF2, 0xF6, 0xF8, 255), outline=TEAL, width=2)
    save(165, img)


def separator():
    img, d = canvas(464, 8)
    for x in range(464):
        t = 1 - abs(x - 232) / 232
        d.line([(x, 3), (x, 4)], fill=(0x00, 0x9F, 0xB9, int(60 + 195 * t)))
    save(160, img)


# Where the program draws a bar button's caption: rows 22 to 36 of the picture.
TAB_CAPTION_TOP = 22


def page_tab(number, glyph, selected):
    img, d = canvas(49, 37)
    if selected:
        # The page shown (and a button under the mouse) has a teal caption: the picture is
        # near black under it, with a teal frame, so that the caption stands out.
        d.rounded_rectangle([0, 0, 48, 36], 5, fill=TAB_SELECTED_BASE)
        vgradient(img, (0, 0, 49, TAB_CAPTION_TOP), (0x13, 0x4A, 0x56, 255), TAB_SELECTED_BASE, radius=5)
    else:
        vgradient(img, (0, 0, 49, 37), (0x2A, 0x3A, 0x46, 255), (0x1A, 0x24, 0x2C, 255), radius=5)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 48, 36], 5, outline=LIGHT_TEAL if selected else (0x3A, 0x4C, 0x59, 255), width=1)
    if selected:
        d.line([(4, 35), (44, 35)], fill=LIGHT_TEAL, width=2)
    glyph(d, (17, 3, 32, 19), WHITE if selected else LIGHT_TEAL)
    save(number, img)


def plain_button(number, w, h, hover, light=False):
    img, d = canvas(w, h)
    if light:
        top = (0xE8, 0xF7, 0xFA, 255) if hover else (0xD4, 0xE2, 0xE8, 255)
        bottom = (0x9C, 0xDD, 0xEA, 255) if hover else (0xA8, 0xB8, 0xC0, 255)
    else:
        top = (0x1E, 0x9A, 0xB3, 255) if hover else (0x17, 0x6F, 0x82, 255)
        bottom = (0x0B, 0x4F, 0x5E, 255) if hover else (0x0A, 0x36, 0x42, 255)
    vgradient(img, (0, 0, w, h), top, bottom, radius=min(8, h // 3))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, w - 1, h - 1], min(8, h // 3), outline=LIGHT_TEAL if hover else TEAL, width=2)
    return img, d


def back_button(number, hover):
    img, d = plain_button(number, 50, 37, hover)
    d.polygon([(14, 18), (26, 9), (26, 27)], fill=WHITE)
    d.rectangle([25, 15, 37, 21], fill=WHITE)
    save(number, img)


def remote_panel():
    img, d = canvas(440, 284)
    d.rounded_rectangle([0, 0, 439, 283], 12, fill=(0xEE, 0xF3, 0xF5, 250), outline=TEAL, width=3)
    d.rounded_rectangle([0, 0, 439, 30], 12, fill=(0xD6, 0xEC, 0xF1, 255))
    d.rectangle([0, 18, 439, 30], fill=(0xD6, 0xEC, 0xF1, 255))
    d.line([(0, 30), (439, 30)], fill=TEAL, width=2)
    # three input fields at main-window y 179, 227, 268 (panel at (67,98)), x 197-479
    for y in (179, 227, 268):
        d.rounded_rectangle([197 - 67 - 2, y - 98, 479 - 67 + 2, y - 98 + 37], 5,
                            fill=WHITE, outline=(0x9C, 0xB5, 0xC0, 255), width=1)
    save(139, img)


def icon_only(number, w, h, glyph, alpha=True, color=TEAL):
    img, d = canvas(w, h, CLEAR if alpha else BODY)
    glyph(d, (2, 2, w - 3, h - 3), color)
    save(number, img, alpha)


def sensor_icon(number, w, h, label):
    img, d = canvas(w, h)
    d.rounded_rectangle([0, 0, w - 1, h - 1], 4, fill=PANEL_LIGHT, outline=TEAL)
    glyph_thermometer(d, (3, 3, 13, h - 4), AMBER)
    text_center(d, (14, 0, w, h), label, 11 if h > 24 else 10, WHITE)
    save(number, img)


def beep_switch(number, on):
    img, d = canvas(212, 163)
    vgradient(img, (0, 0, 212, 163), (0x2A, 0x3A, 0x46, 255), BODY_DARK, radius=14)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 211, 162], 14, outline=TEAL, width=2)
    # a speaker with waves, and a slide switch under it
    d.polygon([(70, 50), (86, 50), (106, 32), (106, 98), (86, 80), (70, 80)], fill=WHITE if on else STEEL)
    if on:
        for k, r in enumerate((16, 28, 40)):
            d.arc([106 - r, 65 - r, 106 + r, 65 + r], -45, 45, fill=LIGHT_TEAL, width=3)
    else:
        d.line([(118, 50), (140, 80)], fill=RED, width=4)
        d.line([(118, 80), (140, 50)], fill=RED, width=4)
    d.rounded_rectangle([66, 118, 146, 146], 14, fill=GREEN if on else (0x44, 0x50, 0x58, 255))
    kx = 120 if on else 70
    d.ellipse([kx, 120, kx + 24, 144], fill=WHITE)
    save(number, img)


def wdt_button(number, hover):
    img, d = canvas(179, 146)
    top = (0x1E, 0x8A, 0xA0, 255) if hover else (0x2A, 0x3A, 0x46, 255)
    vgradient(img, (0, 0, 179, 146), top, BODY_DARK, radius=16)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 178, 145], 16, outline=LIGHT_TEAL if hover else TEAL, width=3)
    glyph_clock(d, (64, 20, 114, 70), WHITE if hover else LIGHT_TEAL)
    save(number, img)


def power_button(number, lit):
    img, d = canvas(161, 161)
    ring = (0x2A, 0x9D, 0xF4, 255) if lit else (0x70, 0x78, 0x7E, 255)
    core = (0x0C, 0x3E, 0x6E, 255) if lit else (0x3A, 0x40, 0x44, 255)
    d.ellipse([2, 2, 158, 158], fill=(0, 0, 0, 110))
    d.ellipse([6, 6, 154, 154], fill=core, outline=ring, width=8)
    glyph_power(d, (46, 46, 114, 114), (0xBF, 0xE6, 0xFF, 255) if lit else (0xB0, 0xB6, 0xBA, 255), width=8)
    save(number, img)


def lamp(number, on):
    img, d = canvas(19, 19)
    d.ellipse([1, 1, 17, 17], fill=GREEN if on else (0x3A, 0x44, 0x4A, 255), outline=(0, 0, 0, 160))
    d.ellipse([5, 4, 9, 8], fill=(255, 255, 255, 170 if on else 60))
    save(number, img)


def toggle(number, on):
    img, d = canvas(22, 22)
    d.rounded_rectangle([1, 1, 20, 20], 5, fill=TEAL if on else BODY_DARK, outline=LIGHT_TEAL, width=2)
    if on:
        d.rectangle([7, 7, 14, 14], fill=WHITE)
    save(number, img)


def dio_title(number, w, label):
    img, d = canvas(w, 27)
    glyph_pins(d, (2, 4, 20, 24), TEAL)
    text_center(d, (20, 0, w, 27), label, 12, LIGHT_TEAL)
    save(number, img)


def dio_panel():
    img, d = canvas(482, 108)
    d.rounded_rectangle([0, 0, 481, 107], 8, fill=PANEL_LIGHT, outline=(0x3A, 0x4C, 0x59, 255), width=1)
    d.line([(8, 50), (473, 50)], fill=(0x3A, 0x4C, 0x59, 255))
    save(176, img)


def name_box():
    img, d = canvas(92, 24)
    d.rounded_rectangle([0, 0, 91, 23], 4, fill=(0xF2, 0xF6, 0xF8, 255), outline=TEAL, width=2)
    d.polygon([(78, 9), (86, 9), (82, 15)], fill=DEEP_TEAL)
    save(182, img)


def selector(number, hover):
    img, d = plain_button(number, 73, 20, hover)
    d.polygon([(31, 7), (41, 7), (36, 13)], fill=WHITE)
    save(number, img)


def main():
    os.makedirs(OUT, exist_ok=True)
    # shared pictures
    main_background()
    title_button(135, 23, 19, "close", False)
    title_button(136, 23, 19, "close", True)
    title_button(137, 21, 19, "min", False)
    title_button(138, 21, 19, "min", True)
    edit_box()
    check_box(162, False, False)
    check_box(163, True, False)
    check_box(191, False, True)
    check_box(190, True, True)
    separator()
    # page bar: normal / selected pairs (147 and 148 do not exist)
    tabs = [(143, glyph_thermometer), (145, glyph_fan), (149, glyph_clock), (151, glyph_pins),
            (153, glyph_smartfan), (155, glyph_list), (157, glyph_gear), (199, glyph_power),
            (204, glyph_chip)]
    for number, glyph in tabs:
        page_tab(number, glyph, False)
        page_tab(number + 1, glyph, True)
    # login view
    login_background()
    big_choice(131, glyph_monitor, False)
    big_choice(132, glyph_network, False)
    big_choice(133, glyph_monitor, True)
    big_choice(134, glyph_network, True)
    remote_panel()
    for number, hover in ((140, False), (141, True)):
        img, d = plain_button(number, 97, 27, hover, light=True)
        save(number, img)
    back_button(197, False)
    back_button(198, True)
    # event list (no alpha channel)
    icon_only(185, 40, 34, glyph_list, alpha=False)
    # SETUP page
    icon_only(196, 33, 33, glyph_gear)
    beep_switch(186, False)
    beep_switch(188, True)
    for number, hover in ((192, False), (193, True)):
        img, d = plain_button(number, 203, 71, hover)
        save(number, img)
    # temperature and fan pages
    icon_only(164, 42, 28, lambda d, b, c: (glyph_thermometer(d, (b[0], b[1], b[0] + 14, b[3]), c),
                                             glyph_chip(d, (b[0] + 16, b[1] + 2, b[2], b[3] - 2), c)))
    sensor_icon(161, 57, 26, "SYS")
    sensor_icon(159, 50, 22, "CPU")
    icon_only(167, 31, 31, glyph_fan)
    icon_only(166, 28, 39, lambda d, b, c: glyph_fan(d, (b[0], b[1] + 6, b[2], b[1] + 6 + (b[2] - b[0])), c),
              color=LIGHT_TEAL)
    # watchdog page
    icon_only(168, 39, 33, glyph_clock)
    img, d = canvas(127, 34)
    d.rounded_rectangle([0, 0, 126, 33], 6, fill=(0xF2, 0xF6, 0xF8, 255), outline=TEAL, width=2)
    save(169, img)
    wdt_button(170, False)
    wdt_button(171, True)
    check_box(172, False, False)
    check_box(173, True, False)
    # power page
    icon_only(201, 31, 35, glyph_power)
    power_button(202, True)
    power_button(203, False)
    # smart fan page
    icon_only(181, 42, 31, glyph_smartfan)
    name_box()
    for number, hover in ((183, False), (184, True)):
        img, d = plain_button(number, 109, 40, hover)
        save(number, img)
    selector(194, False)
    selector(195, True)
    # DIO page
    dio_title(174, 43, "IN")
    dio_title(175, 51, "OUT")
    dio_panel()
    lamp(177, False)
    lamp(178, True)
    toggle(179, False)
    toggle(180, True)
    # program icon 128
    img, d = canvas(256, 256)
    d.rounded_rectangle([8, 8, 247, 247], 40, fill=BODY, outline=TEAL, width=10)
    text_center(d, (8, 8, 248, 248), "Q", 170, TEAL)
    img.save(os.path.join(HERE, "QorvPlus.ico"), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])


if __name__ == "__main__":
    main()
