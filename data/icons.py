#!/usr/bin/env python3
"""Draws the toolbar button's icons: quinote.ico (coloured) and quinote_grayed.ico (grey).

A note page with a folded corner and a round "add" badge, 16x16 and 32x32, 32-bit with alpha.
Run from this folder: python3 icons.py
"""
import struct

PAGE = (255, 255, 255)
BORDER = (58, 74, 92)
FOLD = (208, 215, 224)
LINES = (138, 152, 168)
BADGE = (232, 119, 46)
PLUS = (255, 255, 255)


def inside_page(x, y):
    # The page from (6,3) to (25,29) on a 32-unit grid, its top-right corner cut for the fold.
    return 6 <= x <= 25 and 3 <= y <= 29 and (x - 19) + (3 - y) <= 0


def shapes(size):
    """Layers from bottom to top: (predicate on grid coordinates, colour)."""
    rows = (12, 16, 20) if size >= 32 else (11, 17)
    return [
        (lambda x, y: inside_page(x, y), BORDER),
        (lambda x, y: 7.2 <= x <= 23.8 and 4.2 <= y <= 27.8 and (x - 19) + (4.2 - y) <= -1.2, PAGE),
        (lambda x, y: 17.8 <= x <= 25 and 3 <= y <= 10.2 and x - 19 <= y - 3 + 0.9, BORDER),
        (lambda x, y: 19 <= x <= 23.8 and 3 <= y <= 9 and x - 19 <= y - 3 - 0.9, FOLD),
        (lambda x, y: any(9.5 <= x <= 20.5 and abs(y - row) <= (0.8 if size >= 32 else 1.0) for row in rows), LINES),
        (lambda x, y: (x - 23.5) ** 2 + (y - 23.5) ** 2 <= 7.5 ** 2, BADGE),
        (lambda x, y: (abs(x - 23.5) <= 1.2 and abs(y - 23.5) <= 4.5) or
                      (abs(y - 23.5) <= 1.2 and abs(x - 23.5) <= 4.5), PLUS),
    ]


def render(size, gray):
    samples = 4
    pixels = []
    layers = shapes(size)
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 32 / size
                    y = (py + (sy + 0.5) / samples) * 32 / size
                    colour = None
                    for inside, c in layers:
                        if inside(x, y):
                            colour = c
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = samples * samples
            if a:
                r, g, b = r / a, g / a, b / a
            if gray:
                lum = 0.299 * r + 0.587 * g + 0.114 * b
                r = g = b = lum + (255 - lum) * 0.35
            row.append((round(r), round(g), round(b), round(255 * a / n)))
        pixels.append(row)
    return pixels


def dib(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + body + bytes(mask_row * size)


def write_ico(path, gray):
    images = [dib(render(size, gray)) for size in (16, 32)]
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for size, image in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    write_ico("quinote.ico", gray=False)
    write_ico("quinote_grayed.ico", gray=True)
