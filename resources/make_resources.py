#!/usr/bin/python3
"""Draws Tarnwell's binary resources: icons, cursors, the overlay tile, the
three About pictures and the splash picture.

    make_resources.py OUTDIR VERSION

VERSION is the version text the splash picture shows; CMake passes the one
it read from version.h.

Everything is drawn procedurally and deterministically (same bytes on every
run), so the repository holds the drawing code instead of binary files.
Needs Pillow (python3-pil) and, for the splash text, the DejaVu fonts
(fonts-dejavu-core); without either it stops with a message and writes
nothing, since another font or drawing library would change the pictures.
"""

import math
import os
import struct
import sys

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.exit("make_resources.py: Pillow is missing (Debian: python3-pil); it draws every picture")

# The sixteen colours of a 4-bit icon, in the order Windows' standard palette has them.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, TEAL, SILVER, GRAY, YELLOW, BLUE, AQUA, WHITE, GREEN = 0, 4, 6, 7, 8, 11, 12, 14, 15, 2

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONTS = ("DejaVuSerif-Bold.ttf", "DejaVuSans.ttf")


def check_fonts():
    """Stops before anything is written when a font of the splash text is missing."""
    for name in FONTS:
        path = os.path.join(FONT_DIR, name)
        try:
            ImageFont.truetype(path, 12)
        except OSError as error:
            sys.exit(f"make_resources.py: cannot load the font {path} ({error}); "
                     "install fonts-dejavu-core (Debian)")


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


# ---------------------------------------------------------------- file writers

def dib_rows_bottom_up(width, height, bits, pixel):
    """Packs rows of `bits`-per-pixel indices (pixel(x, y) -> index), bottom row
    first, each row padded to four bytes."""
    out = bytearray()
    per_byte = 8 // bits
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x0 in range(0, width, per_byte):
            b = 0
            for k in range(per_byte):
                b = (b << bits) | (pixel(x0 + k, y) if x0 + k < width else 0)
            row.append(b)
        while len(row) % 4:
            row.append(0)
        out += row
    return bytes(out)


def icon_image(indices, mask, size, bits, palette):
    """One icon or cursor image: header with doubled height, palette, colour
    (XOR) bits, then the 1-bit transparency (AND) mask."""
    colours = 1 << bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette[:colours])
    xor = dib_rows_bottom_up(size, size, bits, lambda x, y: indices[y][x])
    and_mask = dib_rows_bottom_up(size, size, 1, lambda x, y: 0 if mask[y][x] else 1)
    return header + pal + xor + and_mask


def write_icon_file(path, images, kind, hotspots=None):
    """images: list of (size, bits, bytes). kind 1 = icon, 2 = cursor."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for i, (size, bits, data) in enumerate(images):
        if kind == 1:
            planes, count = 1, bits
        else:
            planes, count = hotspots[i]
        colours = (1 << bits) if bits < 8 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, planes, count, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def write_bmp(path, image):
    image.save(path, format="BMP")


# ---------------------------------------------------------------- icons

def nearest_vga(rgb):
    r, g, b = rgb
    return min(range(16), key=lambda i: (VGA16[i][0] - r) ** 2 + (VGA16[i][1] - g) ** 2 + (VGA16[i][2] - b) ** 2)


def draw_tarn_icon(size):
    """A framed mountain tarn: peak with snow over still water, low sun.
    Drawn at eight times the size, reduced, then mapped onto the 16 colours."""
    s = size * 8
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 32.0
    d.rounded_rectangle([0, 0, s - 1, s - 1], radius=int(6 * u), fill=VGA16[NAVY] + (255,))
    inner = [int(2.5 * u), int(2.5 * u), s - 1 - int(2.5 * u), s - 1 - int(2.5 * u)]
    d.rounded_rectangle(inner, radius=int(4 * u), fill=VGA16[AQUA] + (255,))
    d.ellipse([22 * u, 6 * u, 28 * u, 12 * u], fill=VGA16[YELLOW] + (255,))
    d.polygon([(3 * u, 21 * u), (13 * u, 7 * u), (19 * u, 15 * u), (22 * u, 12 * u), (29 * u, 21 * u)],
              fill=VGA16[GRAY] + (255,))
    d.polygon([(10.2 * u, 11 * u), (13 * u, 7 * u), (15.8 * u, 11 * u), (13 * u, 10 * u)], fill=VGA16[WHITE] + (255,))
    d.rectangle([inner[0], 21 * u, inner[2], inner[3] - 3 * u], fill=VGA16[BLUE] + (255,))
    d.rounded_rectangle([inner[0], 21 * u, inner[2], inner[3]], radius=int(4 * u), fill=VGA16[BLUE] + (255,))
    d.rectangle([inner[0], 21 * u, inner[2], 24 * u], fill=VGA16[BLUE] + (255,))
    for y, x0, x1 in ((24, 7, 14), (27, 15, 24)):
        d.line([(x0 * u, y * u), (x1 * u, y * u)], fill=VGA16[WHITE] + (255,), width=max(1, int(1.2 * u)))
    small = img.resize((size, size), Image.BOX)
    indices = [[0] * size for _ in range(size)]
    mask = [[False] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            r, g, b, a = small.getpixel((x, y))
            if a >= 128:
                mask[y][x] = True
                indices[y][x] = nearest_vga((r, g, b))
    return indices, mask


def make_icons(out):
    big = draw_tarn_icon(32)
    small = draw_tarn_icon(16)
    images = [(32, 4, icon_image(*big, 32, 4, VGA16)), (16, 4, icon_image(*small, 16, 4, VGA16))]
    write_icon_file(os.path.join(out, "tarnwell.ico"), images, 1)
    write_icon_file(os.path.join(out, "small.ico"), [images[1]], 1)


# ---------------------------------------------------------------- cursors

def hand_cursor(shapes, lines):
    """32x32 two-colour hand: the union of `shapes` filled white with a black
    outline, and black `lines` inside (finger separations)."""
    layer = Image.new("1", (32, 32), 0)
    d = ImageDraw.Draw(layer)
    for kind, args in shapes:
        if kind == "round":
            box, radius = args
            d.rounded_rectangle(box, radius=radius, fill=1)
        else:
            d.polygon(args, fill=1)
    inside = [[layer.getpixel((x, y)) == 255 or layer.getpixel((x, y)) == 1 for x in range(32)] for y in range(32)]

    def filled(x, y):
        return 0 <= x < 32 and 0 <= y < 32 and inside[y][x]

    indices = [[0] * 32 for _ in range(32)]
    mask = [[False] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if not inside[y][x]:
                continue
            mask[y][x] = True
            edge = not (filled(x - 1, y) and filled(x + 1, y) and filled(x, y - 1) and filled(x, y + 1))
            indices[y][x] = 0 if edge else 1
    for (x0, y0, x1, y1) in lines:
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if inside[y][x]:
                    indices[y][x] = 0
    return indices, mask


def make_cursors(out):
    mono = [(0, 0, 0), (255, 255, 255)]
    # Pointing hand: the index finger's tip is the hot spot (12, 1).
    pointing = hand_cursor(
        [("round", ([10, 1, 15, 19], 3)),
         ("round", ([15, 10, 19, 20], 2)),
         ("round", ([19, 11, 23, 21], 2)),
         ("round", ([23, 12, 26, 21], 2)),
         ("round", ([9, 16, 26, 29], 4)),
         ("poly", [(10, 17), (5, 12), (2, 14), (3, 17), (8, 24), (11, 27)])],
        [(15, 11, 15, 17), (19, 12, 19, 18), (23, 13, 23, 19), (11, 24, 24, 24)])
    # Closed, grabbing hand: knuckles on top, thumb folded in; hot spot (16, 14).
    grabbing = hand_cursor(
        [("round", ([8, 7, 12, 16], 2)),
         ("round", ([12, 6, 16, 16], 2)),
         ("round", ([16, 6, 20, 16], 2)),
         ("round", ([20, 7, 24, 16], 2)),
         ("round", ([7, 11, 25, 26], 4)),
         ("round", ([4, 13, 11, 21], 3))],
        [(12, 8, 12, 13), (16, 7, 16, 13), (20, 8, 20, 13), (8, 17, 12, 17)])
    for name, (indices, mask), hot in (("hand.cur", pointing, (12, 1)), ("grab.cur", grabbing, (16, 14))):
        data = icon_image(indices, mask, 32, 1, mono)
        write_icon_file(os.path.join(out, name), [(32, 1, data)], 2, [hot])


# ---------------------------------------------------------------- pictures

def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vertical_gradient(draw, box, top, bottom):
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        draw.line([(x0, y), (x1 - 1, y)], fill=lerp(top, bottom, (y - y0) / max(1, y1 - y0 - 1)))


def ridge(width, base, amplitude, phases):
    """Heights of a mountain ridge: a few sines added up."""
    points = []
    for x in range(width + 1):
        h = base
        for (a, f, p) in phases:
            h -= amplitude * a * math.sin(x * f + p)
        points.append((x, h))
    return points


def tarn_picture(w, h):
    """First About picture: a tarn at dawn under a two-peaked ridge."""
    k = 4
    img = Image.new("RGB", (w * k, h * k))
    d = ImageDraw.Draw(img)
    horizon = int(h * k * 0.58)
    vertical_gradient(d, (0, 0, w * k, horizon), (40, 60, 130), (250, 170, 110))
    d.ellipse([w * k * 0.58, horizon - 70, w * k * 0.58 + 56, horizon - 14], fill=(255, 228, 170))
    far = ridge(w * k, horizon - 40, 30, [(1.0, 0.025, 0.4), (0.5, 0.07, 1.3)])
    d.polygon([(0, horizon)] + far + [(w * k, horizon)], fill=(92, 84, 120))
    near = ridge(w * k, horizon - 10, 40, [(1.0, 0.018, 2.2), (0.35, 0.09, 0.2)])
    d.polygon([(0, horizon)] + near + [(w * k, horizon)], fill=(52, 48, 78))
    sky = img.crop((0, 0, w * k, horizon)).transpose(Image.FLIP_TOP_BOTTOM)
    water = sky.resize((w * k, h * k - horizon)).point(lambda v: int(v * 0.7))
    img.paste(water, (0, horizon))
    for i, y in enumerate(range(horizon + 12, h * k, 22)):
        x0 = 20 + (i * 37) % (w * k // 2)
        d.line([(x0, y), (x0 + 60, y)], fill=(255, 236, 200), width=2)
    return img.resize((w, h), Image.LANCZOS)


def well_picture(w, h):
    """Second About picture: a stone well with its roof and bucket in a meadow."""
    k = 4
    W, H = w * k, h * k
    img = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(img)
    vertical_gradient(d, (0, 0, W, int(H * 0.62)), (120, 175, 230), (200, 228, 245))
    vertical_gradient(d, (0, int(H * 0.62), W, H), (96, 160, 70), (52, 110, 40))
    cx = W // 2
    top, bottom = int(H * 0.56), int(H * 0.86)
    d.rectangle([cx - 88, top, cx + 88, bottom], fill=(150, 146, 138))
    for row, y in enumerate(range(top, bottom, 24)):
        for x in range(cx - 88 + (row % 2) * 22 - 22, cx + 88, 44):
            d.rectangle([max(cx - 88, x + 2), y + 2, min(cx + 88, x + 40), y + 21], fill=(176, 172, 160))
    d.ellipse([cx - 92, top - 16, cx + 92, top + 16], fill=(120, 116, 110))
    d.ellipse([cx - 76, top - 10, cx + 76, top + 10], fill=(30, 34, 44))
    for x in (cx - 78, cx + 66):
        d.rectangle([x, int(H * 0.24), x + 12, top], fill=(110, 72, 40))
    d.polygon([(cx - 118, int(H * 0.26)), (cx, int(H * 0.08)), (cx + 118, int(H * 0.26))], fill=(150, 52, 40))
    d.polygon([(cx - 104, int(H * 0.255)), (cx, int(H * 0.11)), (cx + 104, int(H * 0.255))], fill=(178, 70, 50))
    d.line([(cx - 66, int(H * 0.32)), (cx + 66, int(H * 0.32))], fill=(90, 60, 36), width=8)
    d.line([(cx, int(H * 0.32)), (cx, int(H * 0.43))], fill=(60, 50, 40), width=3)
    d.polygon([(cx - 20, int(H * 0.43)), (cx + 20, int(H * 0.43)), (cx + 15, int(H * 0.49)), (cx - 15, int(H * 0.49))],
              fill=(140, 100, 60))
    return img.resize((w, h), Image.LANCZOS)


def cosine_blocks_picture(w, h):
    """Third About picture: the 64 cosine patterns of an 8x8 block, each drawn
    as an 8x8 tile, lowest frequency at the top left."""
    img = Image.new("RGB", (w, h), (40, 44, 60))
    top = (h - 64) // 2
    for v in range(8):
        for u in range(8):
            for y in range(8):
                for x in range(8):
                    c = math.cos((2 * x + 1) * u * math.pi / 16) * math.cos((2 * y + 1) * v * math.pi / 16)
                    level = int(round(128 + 127 * c))
                    tint = (level, int(level * 0.92 + 12), min(255, int(level * 0.8 + 50)))
                    img.putpixel((u * 8 + x, top + v * 8 + y), tint)
    return img


# The splash bitmap's size, and the part of it the splash dialog shows: its
# picture control, 366 x 231 dialog units at (7, 7), is 549 x 375 pixels with
# the dialog's 8-point font at 96 DPI. The picture is drawn in that part; the
# rest is the 3D face grey, which the splash loads as the dialog's own colour
# (LR_LOADMAP3DCOLORS), so it disappears into the dialog wherever it shows.
SPLASH_SIZE = (583, 390)
SPLASH_SHOWN = (549, 375)
FACE_GREY = (192, 192, 192)
MAPPED_GREYS = {(128, 128, 128), (192, 192, 192), (223, 223, 223)}  # what LR_LOADMAP3DCOLORS replaces


def splash_scene(W, H, version):
    """A night tarn under a ridge, the product's name and what it does, W x H."""
    img = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(img)
    horizon = 240
    vertical_gradient(d, (0, 0, W, horizon), (12, 22, 58), (36, 92, 128))
    for i in range(60):
        x = (i * 197) % W
        y = (i * 71) % (horizon - 90)
        r = 1 if i % 3 else 2
        d.ellipse([x, y, x + r, y + r], fill=(230, 236, 255))
    moon_x = W - 80
    d.ellipse([moon_x, 22, moon_x + 42, 64], fill=(246, 240, 210))
    d.ellipse([moon_x + 12, 18, moon_x + 52, 58], fill=lerp((12, 22, 58), (36, 92, 128), 0.12))
    far = ridge(W, horizon - 48, 34, [(1.0, 0.012, 0.8), (0.45, 0.041, 2.0), (0.15, 0.13, 0.3)])
    d.polygon([(0, horizon)] + far + [(W, horizon)], fill=(34, 52, 86))
    near = ridge(W, horizon - 14, 30, [(1.0, 0.009, 2.6), (0.4, 0.033, 1.1), (0.12, 0.11, 0.0)])
    d.polygon([(0, horizon)] + near + [(W, horizon)], fill=(18, 30, 52))
    sky = img.crop((0, 0, W, horizon)).transpose(Image.FLIP_TOP_BOTTOM)
    water = sky.crop((0, 0, W, H - horizon)).filter(ImageFilter.GaussianBlur(2)).point(lambda v: int(v * 0.65))
    img.paste(water, (0, horizon))
    d = ImageDraw.Draw(img)
    # The moon's light on the water, widening toward the viewer.
    for i, y in enumerate(range(horizon + 6, H - 40, 8)):
        half = 4 + 2 * i
        shift = (i * 7) % 9 - 4
        d.line([(moon_x + 16 - half + shift, y), (moon_x + 16 + half + shift, y)], fill=(200, 196, 170), width=1)
    # An 8x8 block grid fading in at the left: the coder's view of the picture.
    for gx in range(0, 200, 16):
        fade = 1.0 - gx / 200.0
        colour = lerp((36, 92, 128), (120, 190, 220), 0.55 * fade)
        d.line([(gx, 0), (gx, horizon)], fill=colour, width=1)
    for gy in range(0, horizon, 16):
        d.line([(0, gy), (200, gy)], fill=lerp((36, 92, 128), (120, 190, 220), 0.3), width=1)
    title = font("DejaVuSerif-Bold.ttf", 76)
    d.text((W // 2 + 3, 92 + 3), "Tarnwell", font=title, fill=(6, 10, 26), anchor="mm")
    d.text((W // 2, 92), "Tarnwell", font=title, fill=(250, 246, 232), anchor="mm")
    d.text((W // 2, 150), "BMP to JPEG, by quality or by size", font=font("DejaVuSans.ttf", 20),
           fill=(214, 232, 240), anchor="mm")
    d.text((W - 14, H - 14), "Version " + version, font=font("DejaVuSans.ttf", 13), fill=(190, 200, 214), anchor="rs")
    d.rectangle([0, 0, W - 1, H - 1], outline=(200, 210, 230))
    return img


def splash_picture(version):
    """The splash: the scene in the part the dialog shows, face grey around it,
    256 colours (255 for the scene, the last for the grey)."""
    scene = splash_scene(*SPLASH_SHOWN, version).convert("P", palette=Image.ADAPTIVE, colors=255)
    palette = scene.getpalette()[:255 * 3]
    palette += [0] * (255 * 3 - len(palette))
    for i in range(255):
        # A scene colour that the load would replace is moved off by one level.
        if tuple(palette[3 * i:3 * i + 3]) in MAPPED_GREYS:
            palette[3 * i:3 * i + 3] = [v + 1 for v in palette[3 * i:3 * i + 3]]
    img = Image.new("P", SPLASH_SIZE, 255)
    img.putpalette(palette + list(FACE_GREY))
    img.paste(scene, (0, 0))
    return img


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_resources.py OUTDIR VERSION")
    out, version = sys.argv[1], sys.argv[2]
    check_fonts()
    os.makedirs(out, exist_ok=True)
    make_icons(out)
    make_cursors(out)
    write_bmp(os.path.join(out, "tile.bmp"), Image.new("RGB", (32, 32), (0, 255, 0)))
    write_bmp(os.path.join(out, "about_tarn.bmp"), tarn_picture(64, 76))
    write_bmp(os.path.join(out, "about_well.bmp"), well_picture(64, 87))
    write_bmp(os.path.join(out, "about_blocks.bmp"), cosine_blocks_picture(64, 69))
    write_bmp(os.path.join(out, "splash.bmp"), splash_picture(version))


if __name__ == "__main__":
    main()
