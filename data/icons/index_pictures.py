#!/usr/bin/env python3
"""Draws the notes index page's pictures: folder.gif (32x32) and snote.gif (16x16).

Writes them into the data folder and, as byte arrays, into tree/IndexPictures.h, so the tree can put
them beside an index page it writes outside the program folder. Run from this folder.
"""
import os

TRANSPARENT = (255, 255, 255)
PALETTE = [TRANSPARENT, (58, 74, 92), (240, 196, 92), (250, 222, 140), (255, 255, 255), (138, 152, 168),
           (208, 215, 224), (0, 0, 0)]


def folder(x, y):
    s = 32 / 32
    if 3 <= x <= 13 and 6 <= y <= 9:
        return 1 if x in (3, 13) or y == 6 else 2
    if 3 <= x <= 28 and 9 <= y <= 26:
        if x in (3, 28) or y in (9, 26):
            return 1
        return 3 if y < 13 else 2
    return 0


def note(x, y):
    if 2 <= x <= 13 and 1 <= y <= 14:
        if x >= 10 and y <= 4 and (x - 10) > (y - 1):
            return 0
        if x in (2, 13) or y in (1, 14) or (x >= 10 and y <= 4 and (x - 10) == (y - 1)):
            return 1
        if y in (5, 7, 9, 11) and 4 <= x <= 11:
            return 5
        return 4
    return 0


def gif(size, pixel):
    out = bytearray(b"GIF89a")
    out += size.to_bytes(2, "little") + size.to_bytes(2, "little")
    out += bytes([0xF2, 0, 0])  # global colour table of 8 entries
    for r, g, b in PALETTE:
        out += bytes([r, g, b])
    out += bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0])  # index 0 transparent
    out += b"\x2C" + bytes(4) + size.to_bytes(2, "little") + size.to_bytes(2, "little") + b"\x00"
    min_code = 3
    clear, end = 1 << min_code, (1 << min_code) + 1
    # Every pixel a literal code, with a clear code often enough that codes stay 4 bits wide.
    codes = []
    pixels = [pixel(x, y) for y in range(size) for x in range(size)]
    for i, p in enumerate(pixels):
        if i % 6 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += min_code + 1
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out.append(min_code)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3B"
    return bytes(out)


def main():
    pictures = {"folder.gif": gif(32, folder), "snote.gif": gif(16, note)}
    for name, data in pictures.items():
        with open(os.path.join("..", name), "wb") as f:
            f.write(data)
    with open(os.path.join("..", "..", "tree", "IndexPictures.h"), "w") as f:
        f.write("#pragma once\n\n// Drawn by data/icons/index_pictures.py: the pictures beside the notes index page.\n"
                "#include <string_view>\n\nnamespace NotesTree::IndexPictures {\n\n")
        for name, data in pictures.items():
            ident = "FolderGif" if name.startswith("folder") else "SnoteGif"
            body = "".join("\\x%02X" % b for b in data)
            lines = [body[i:i + 96] for i in range(0, len(body), 96)]
            f.write("inline constexpr std::string_view %s{\n" % ident)
            for line in lines:
                f.write('    "%s"\n' % line)
            f.write("    , %d};\n\n" % len(data))
        f.write("} // namespace NotesTree::IndexPictures\n")


if __name__ == "__main__":
    main()
