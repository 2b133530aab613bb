#!/usr/bin/env python3
"""Writes N samples of a shock record ("time amplitude", 200 kHz: a decaying
oscillation burst in noise, fixed seed) to FILE:  make_shock.py N FILE"""
import math
import random
import sys

n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(19)
rate = 200000.0
with open(path, "w") as f:
    f.writelines(
        f"{i / rate:.7f} "
        f"{rng.gauss(0.0, 1.0) + 80 * math.exp(-i / 2000) * math.sin(i * 0.025):.6f}\n"
        for i in range(n))
