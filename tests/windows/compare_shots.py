#!/usr/bin/env python3
"""compare_shots.py LINUX.bmp WINDOWS.bmp OUTDIR: the picture rectangle (the
bounding box of the non-black pixels of the Linux shot) must be the same bytes
in both screenshots. Writes both as PNG to OUTDIR for looking at."""
import struct
import sys
import zlib


def read_bmp(path):
    b = open(path, 'rb').read()
    if b[:2] != b'BM':
        sys.exit(f'{path}: not a BMP')
    off = struct.unpack('<I', b[10:14])[0]
    w, h = struct.unpack('<ii', b[18:26])
    bpp = struct.unpack('<H', b[28:30])[0]
    if bpp not in (24, 32):
        sys.exit(f'{path}: {bpp} bits per pixel')
    step = bpp // 8
    stride = (w * step + 3) & ~3
    rows = []
    for y in range(abs(h)):
        sy = abs(h) - 1 - y if h > 0 else y
        r = b[off + sy * stride: off + sy * stride + w * step]
        rows.append(bytes(v for x in range(w) for v in (r[x * step + 2], r[x * step + 1], r[x * step])))
    return w, abs(h), rows


def write_png(path, w, h, rows):
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
    raw = b''.join(b'\0' + r for r in rows)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


lw, lh, lrows = read_bmp(sys.argv[1])
ww, wh, wrows = read_bmp(sys.argv[2])
write_png(f'{sys.argv[3]}/linux.png', lw, lh, lrows)
write_png(f'{sys.argv[3]}/windows.png', ww, wh, wrows)
print(f'Linux shot {lw} x {lh}, Windows shot {ww} x {wh}')
if (lw, lh) != (ww, wh):
    sys.exit('FAIL: the windows differ in size')
ys = [y for y in range(lh) if any(lrows[y])]
if not ys:
    sys.exit('FAIL: the Linux shot is black')
xs = [x for x in range(lw) if any(any(lrows[y][x * 3:x * 3 + 3]) for y in ys)]
x0, x1, y0, y1 = xs[0], xs[-1] + 1, ys[0], ys[-1] + 1
print(f'picture rectangle x {x0}..{x1 - 1}, y {y0}..{y1 - 1}')
diff = sum(1 for y in range(y0, y1) for x in range(x0, x1)
           if lrows[y][x * 3:x * 3 + 3] != wrows[y][x * 3:x * 3 + 3])
if diff:
    sys.exit(f'FAIL: {diff} pixels of the picture differ')
print('the picture rectangles are the same bytes')
