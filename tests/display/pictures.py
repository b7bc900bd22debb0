#!/usr/bin/env python3
"""Reading the pictures the display tests compare: our own indexed PNGs
(decoded here, with only the standard library) and raw RGB screenshots."""
import struct
import zlib


def read_indexed_png(path):
    """(width, height, pixels as bytes, palette as 768 bytes) of an 8-bit indexed PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, palette = 8, [], b""
    width = height = 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 3 or interlace:
                raise ValueError(path + ": not an 8-bit indexed PNG")
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    stride = width + 1
    rows = []
    previous = bytearray(width)
    for y in range(height):
        kind = raw[y * stride]
        line = bytearray(raw[y * stride + 1:(y + 1) * stride])
        if kind == 1:
            for x in range(1, width):
                line[x] = (line[x] + line[x - 1]) & 0xFF
        elif kind == 2:
            for x in range(width):
                line[x] = (line[x] + previous[x]) & 0xFF
        elif kind == 3:
            for x in range(width):
                left = line[x - 1] if x else 0
                line[x] = (line[x] + ((left + previous[x]) >> 1)) & 0xFF
        elif kind == 4:
            for x in range(width):
                a = line[x - 1] if x else 0
                b = previous[x]
                c = previous[x - 1] if x else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows), palette.ljust(768, b"\0")


def rgb_of(pixels, palette):
    """The picture's pixels as R, G, B planes (bytes each)."""
    planes = []
    for c in range(3):
        table = bytes(palette[i * 3 + c] for i in range(256))
        planes.append(pixels.translate(table))
    return planes


def fit_four_three(width, height):
    """The window's picture rectangle, as the window computes it."""
    if width * 3 <= height * 4:
        w, h = width, width * 3 // 4
    else:
        w, h = height * 4 // 3, height
    return (width - w) // 2, (height - h) // 2, w, h
