#!/usr/bin/env python3
"""Assembles the web reader's code page 437 fonts from Debian's console-setup fonts.

console-setup's VGA fonts (8x8, 8x14, 8x16) hold the glyphs of the PC's own
font, but each charset only some of code page 437. This takes every glyph by
its Unicode character from the first charset that has it and writes one PSF1
font per height with all 256 glyphs in code page 437 order. The few glyphs no
8x8 or 8x14 charset has are made here: 8x14 ones from the 8x16 glyph without
its blank first and last rows, 8x8 ones drawn here. The same goes for
glyphs that console-setup files wrongly: two 8x14 ones are made from the
8x16 ones, and the 8x8 font's Greek letters (E0h-EEh, which hold other
glyphs there) are drawn here.

Run by a developer when the fonts change: tools/web-font.py web/fonts
"""
import glob
import gzip
import os
import struct
import sys

CP437 = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC] + list(range(0x20, 0x7F)) + [
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB,
    0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3,
    0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB,
    0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565,
    0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590,
    0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9,
    0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0]
assert len(CP437) == 256

# Other names console-setup files some glyphs under.
ALTERNATES = {0x25BA: [0x25B6, 0x25B8], 0x25C4: [0x25C0, 0x25C2], 0x00A0: [0x0020]}

# The 8x8 glyphs that no console-setup charset has or has right, drawn in the PC's manner.
MADE_8X8 = {
    0x03B1: [0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00],
    0x0393: [0xFE, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00],
    0x03C0: [0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x00],
    0x03A3: [0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00],
    0x03C3: [0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00],
    0x03C4: [0x00, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x00],
    0x03A6: [0xFC, 0x30, 0x78, 0xCC, 0xCC, 0x78, 0x30, 0xFC],
    0x0398: [0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00],
    0x03A9: [0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00],
    0x03B4: [0x1C, 0x30, 0x18, 0x7C, 0xCC, 0xCC, 0x78, 0x00],
    0x03C6: [0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0],
    0x03B5: [0x38, 0x60, 0xC0, 0xF8, 0xC0, 0x60, 0x38, 0x00],
    0x20A7: [0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7],
    0x2310: [0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00],
    0x221E: [0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00],
    0x2229: [0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00],
    0x2261: [0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00],
}


def load_psf(path):
    """The glyphs of a PSF1 or PSF2 font by the Unicode characters its table gives."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs, table = [], {}
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        at = header + count * size
        for i in range(count if flags & 1 else 0):
            end = data.index(b"\xff", at)
            for ch in data[at:end].split(b"\xfe")[0].decode("utf-8"):
                table.setdefault(ord(ch), i)
            at = end + 1
        return height, glyphs, table
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    at = 4 + count * height
    for i in range(count if mode & 2 else 0):
        while True:
            (u,) = struct.unpack("<H", data[at:at + 2])
            at += 2
            if u == 0xFFFF:
                break
            if u != 0xFFFE:
                table.setdefault(u, i)
    return height, glyphs, table


# The charsets looked in first: their tables name the glyphs of code page 437
# as the PC draws them. Some others file a glyph of their own under a symbol
# that code page 437 has (U+263B, U+00BD, U+03C0), so they come last.
PREFERRED = ["Uni2", "Uni1", "Lat15", "Lat2", "Lat7", "FullGreek", "CyrSlav"]


def charset_glyphs(height_name):
    found = {}
    paths = sorted(glob.glob("/usr/share/consolefonts/*-%s.psf.gz" % height_name))
    rank = lambda p: (PREFERRED.index(os.path.basename(p).split("-")[0])
                      if os.path.basename(p).split("-")[0] in PREFERRED else len(PREFERRED), p)
    for path in sorted(paths, key=rank):
        _, glyphs, table = load_psf(path)
        for u, i in table.items():
            found.setdefault(u, glyphs[i])
    return found


# The 8x14 glyphs that console-setup files wrongly (a blank for the pilcrow,
# a copyright sign for superscript n): made from the 8x16 ones.
WRONG_8X14 = {0x00B6, 0x207F}


def assemble(found, height, fallback):
    font = bytearray()
    for code, u in enumerate(CP437):
        glyph = None
        for name in [u] + ALTERNATES.get(u, []):
            if name in found:
                glyph = found[name]
                break
        if code == 0:
            glyph = bytes(height)
        if height == 8 and u in MADE_8X8:
            glyph = bytes(MADE_8X8[u])
        if glyph is None:
            glyph = fallback(u)
        elif height == 14 and u in WRONG_8X14:
            glyph = SIXTEEN[code][1:15]
        assert len(glyph) == height, hex(u)
        font += glyph
    return font


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "web/fonts"
    global SIXTEEN
    sixteen = charset_glyphs("VGA16")
    whole = assemble(sixteen, 16, lambda u: None)
    SIXTEEN = [whole[16 * c:16 * (c + 1)] for c in range(256)]
    fonts = {
        16: whole,
        14: assemble(charset_glyphs("VGA14"), 14, lambda u: sixteen[u][1:15]),
        8: assemble(charset_glyphs("VGA8"), 8, lambda u: bytes(MADE_8X8[u])),
    }
    for height, glyphs in fonts.items():
        with open(os.path.join(out, "cp437-8x%d.psf" % height), "wb") as f:
            f.write(bytes([0x36, 0x04, 0x00, height]) + glyphs)


if __name__ == "__main__":
    main()
