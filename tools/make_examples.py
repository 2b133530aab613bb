#!/usr/bin/env python3
"""Makes the bundled example time histories in examples/ (deterministic).

  python3 tools/make_examples.py [OUTDIR]

shock.txt:  a 10 ms, 50 G half-sine shock pulse sampled at 20 kHz, with quiet
            before and after it and a little sensor noise: 4,000 records.
random.txt: 2 s of broadband random vibration sampled at 10 kHz (white noise
            through a second-order low-pass at 2 kHz), about 3 G rms:
            20,000 records.
Each line is "time amplitude", time in seconds, amplitude in G.
shaker.csv: 4 s of a shaker test at 4 kHz, as a logger writes it (a header,
            the time and four channels in g): the table's control
            accelerometer (white noise, 1 g rms) and three response points,
            each a single degree of freedom driven by the table (200 Hz Q 10,
            350 Hz Q 8, 120 Hz Q 5) plus its own sensor noise (0.2 g rms):
            16,000 rows.
"""
import math
import os
import random
import sys


def write(path, dt, values):
    with open(path, "w", newline="\n") as f:
        for i, v in enumerate(values):
            f.write(f"{i * dt:.6f} {v:.6f}\n")


def shock():
    rng = random.Random(20020604)
    dt = 1.0 / 20000.0
    start, width, peak = 0.05, 0.010, 50.0
    out = []
    for i in range(4000):
        t = i * dt
        a = peak * math.sin(math.pi * (t - start) / width) if start <= t <= start + width else 0.0
        out.append(a + rng.gauss(0.0, 0.02))
    return dt, out


def broadband():
    rng = random.Random(1000)
    fs, fc, q = 10000.0, 2000.0, 0.7071
    # Second-order low-pass (bilinear transform) applied to white noise.
    w0 = 2.0 * math.pi * fc / fs
    alpha = math.sin(w0) / (2.0 * q)
    b0 = (1.0 - math.cos(w0)) / 2.0
    b1 = 1.0 - math.cos(w0)
    b2 = b0
    a0 = 1.0 + alpha
    a1 = -2.0 * math.cos(w0)
    a2 = 1.0 - alpha
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for _ in range(20000):
        x = rng.gauss(0.0, 4.0)
        y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return 1.0 / fs, out


def shaker():
    rng = random.Random(2026)
    fs = 4000.0
    systems = [(200.0, 10.0), (350.0, 8.0), (120.0, 5.0)]
    # Each response point is a mass on a spring and damper on the table: the
    # transmissibility (2 z wn s + wn^2) / (s^2 + 2 z wn s + wn^2), through
    # the bilinear transform warped to keep wn in place.
    coef = []
    for fn, q in systems:
        zeta, wn = 1.0 / (2.0 * q), 2.0 * math.pi * fn
        k = wn / math.tan(wn / (2.0 * fs))
        c, w2 = 2.0 * zeta * wn * k, wn * wn
        b = (c + w2, 2.0 * w2, w2 - c)
        a = (k * k + c + w2, 2.0 * w2 - 2.0 * k * k, k * k - c + w2)
        coef.append((b, a))
    state = [[0.0, 0.0, 0.0, 0.0] for _ in systems]  # x1, x2, y1, y2
    rows = []
    for i in range(16000):
        x = rng.gauss(0.0, 1.0)
        row = [i / fs, x]
        for (b, a), st in zip(coef, state):
            y = (b[0] * x + b[1] * st[0] + b[2] * st[1] - a[1] * st[2] - a[2] * st[3]) / a[0]
            st[1], st[0], st[3], st[2] = st[0], x, st[2], y
            row.append(y + rng.gauss(0.0, 0.2))
        rows.append(row)
    return rows


def write_shaker(path, rows):
    with open(path, "w", newline="\n") as f:
        f.write("Time (s),Table (g),Bracket (g),Panel (g),Mirror (g)\n")
        for r in rows:
            f.write(f"{r[0]:.5f}," + ",".join(f"{v:.5f}" for v in r[1:]) + "\n")


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples")
    os.makedirs(outdir, exist_ok=True)
    write(os.path.join(outdir, "shock.txt"), *shock())
    write(os.path.join(outdir, "random.txt"), *broadband())
    write_shaker(os.path.join(outdir, "shaker.csv"), shaker())


if __name__ == "__main__":
    main()
