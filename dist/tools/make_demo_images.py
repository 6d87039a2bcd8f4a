#!/usr/bin/env python3
"""Draws the demonstration pictures of the distribution as 320 x 200,
256-colour PCX files (run-length coded, VGA palette at the end), the way
Nevaline saves them.  The pictures are kept in dist/demo/; this script is
how they were made:  python3 dist/tools/make_demo_images.py dist/demo"""
import cmath, math, struct, sys, os

W, H = 320, 200

def palette(name):
    rows = []
    path = os.path.join(os.path.dirname(__file__), '..', 'product', name)
    with open(path) as f:
        for line in f:
            r, g, b = (int(v) for v in line.split())
            rows.append((r * 4 + r // 16, g * 4 + g // 16, b * 4 + b // 16))
    return rows

def escape(z, c, limit, step, bail=4.0):
    for i in range(limit):
        if (z.real * z.real + z.imag * z.imag) > bail:
            return i
        z = step(z, c)
    return limit

def draw(cx, cy, width, limit, step, julia=None, bail=4.0):
    height = width * H / W * 1.2
    pixels = bytearray()
    for y in range(H):
        im = cy + height * (0.5 - y / H)
        for x in range(W):
            p = complex(cx + width * (x / W - 0.5), im)
            if julia is None:
                n = escape(0j, p, limit, step, bail)
            else:
                n = escape(p, julia, limit, step, bail)
            pixels.append(0 if n >= limit else 1 + n % 255)
    return pixels

def pcx(pixels, pal):
    head = struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 0, 0, W - 1, H - 1, 72, 72)
    head += bytes(48) + bytes([0, 1]) + struct.pack('<HH', W, 1) + bytes(58)
    body = bytearray()
    for y in range(H):
        row = pixels[y * W:(y + 1) * W]
        x = 0
        while x < W:
            v, run = row[x], 1
            while x + run < W and run < 63 and row[x + run] == v:
                run += 1
            if run > 1 or v >= 0xC0:
                body += bytes([0xC0 | run, v])
            else:
                body.append(v)
            x += run
    tail = bytes([12]) + bytes(c for rgb in pal for c in rgb)
    return head + bytes(body) + tail

mandel = lambda z, c: z * z + c
newton = lambda z, c: z - (z * z * z - 1) / (3 * z * z) if z != 0 else complex(1e9, 0)

PICTURES = [
    ('MANDEL.PCX', dict(cx=-0.6, cy=0.0, width=3.2, limit=96, step=mandel), 'DEFAULT.MAP'),
    ('SEAHORSE.PCX', dict(cx=-0.7453, cy=0.1127, width=0.012, limit=160, step=mandel), 'OCEAN.MAP'),
    ('SPIRAL.PCX', dict(cx=-0.7615, cy=-0.0848, width=0.01, limit=200, step=mandel), 'FIRE.MAP'),
    ('JULIA.PCX', dict(cx=0.0, cy=0.0, width=3.0, limit=128, step=mandel,
                       julia=complex(-0.8, 0.156)), 'DEFAULT.MAP'),
    ('DENDRITE.PCX', dict(cx=0.0, cy=0.0, width=3.2, limit=96, step=mandel,
                          julia=complex(0.0, 1.0)), 'GREY.MAP'),
]

def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, args, pal in PICTURES:
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(pcx(draw(**args), palette(pal)))
        print(name)

if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'demo')
