#!/usr/bin/env python3
"""Checks a browser's screenshot of the quarn-plot page (standard library only).

  check_screenshot.py SHOT.png WIDTH HEIGHT LEFT,TOP,RIGHT,BOTTOM ... [colour:RRGGBB ...]

Passes (exit 0) when the picture has the size given, is not blank, and has
one frame per LEFT,TOP,RIGHT,BOTTOM box: dark lines on those pixel rows and
columns (one pixel of slack), a light inside, and some of the curve's blue in
it; and, for each colour given, some pixels of that colour inside the first
box. Prints what is wrong otherwise (exit 1).
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, [], None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"unexpected PNG kind: depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def dark(px):
    return sum(px) < 3 * 110


def blue(px):
    r, g, b = px
    return b > 100 and b > r + 40 and b > g + 20


def main(argv):
    path, width, height = argv[1], int(argv[2]), int(argv[3])
    boxes = [tuple(int(v) for v in a.split(",")) for a in argv[4:] if not a.startswith("colour:")]
    colours = [bytes.fromhex(a[7:]) for a in argv[4:] if a.startswith("colour:")]
    w, h, rows = read_png(path)
    problems = []
    if (w, h) != (width, height):
        problems.append(f"picture is {w}x{h}, expected {width}x{height}")
        print("\n".join(problems))
        return 1

    non_white = sum(1 for row in rows for px in row if sum(px) < 3 * 240)
    if non_white < w * h // 100:
        problems.append(f"picture is blank: {non_white} pixels not white")

    def row_share(y, x0, x1):
        return sum(dark(rows[y][x]) for x in range(x0, x1 + 1)) / (x1 - x0 + 1)

    def col_share(x, y0, y1):
        return sum(dark(rows[y][x]) for y in range(y0, y1 + 1)) / (y1 - y0 + 1)

    for n, (left, top, right, bottom) in enumerate(boxes, 1):
        edges = [
            ("top", max(row_share(y, left, right) for y in (top - 1, top, top + 1))),
            ("bottom", max(row_share(y, left, right) for y in (bottom - 1, bottom, bottom + 1))),
            ("left", max(col_share(x, top, bottom) for x in (left - 1, left, left + 1))),
            ("right", max(col_share(x, top, bottom) for x in (right - 1, right, right + 1))),
        ]
        for name, share in edges:
            if share < 0.9:
                problems.append(f"panel {n}: {name} frame line only {share:.0%} dark")
        inside = row_share((top + bottom) // 2, left + 3, right - 3)
        if inside > 0.5:
            problems.append(f"panel {n}: inside is {inside:.0%} dark")
        curve = sum(blue(rows[y][x]) for y in range(top + 2, bottom - 1) for x in range(left + 2, right - 1))
        if curve < 200:
            problems.append(f"panel {n}: only {curve} pixels of the curve")
    for want in colours:
        left, top, right, bottom = boxes[0]
        near = sum(
            all(abs(c - w) <= 40 for c, w in zip(rows[y][x], want))
            for y in range(top + 2, bottom - 1)
            for x in range(left + 2, right - 1)
        )
        if near < 200:
            problems.append(f"colour #{want.hex()}: only {near} pixels of it in the panel")
    print("\n".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
