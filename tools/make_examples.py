#!/usr/bin/env python3
"""Makes the bundled example time histories in examples/ (deterministic).

  python3 tools/make_examples.py [OUTDIR]

shock.txt:  a 10 ms, 50 G half-sine shock pulse sampled at 20 kHz, with quiet
            before and after it and a little sensor noise: 4,000 records.
random.txt: 2 s of broadband random vibration sampled at 10 kHz (white noise
            through a second-order low-pass at 2 kHz), about 3 G rms:
            20,000 records.
Each line is "time amplitude", time in seconds, amplitude in G.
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


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples")
    os.makedirs(outdir, exist_ok=True)
    write(os.path.join(outdir, "shock.txt"), *shock())
    write(os.path.join(outdir, "random.txt"), *broadband())


if __name__ == "__main__":
    main()
