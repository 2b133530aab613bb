#!/usr/bin/env python3
"""Writes N records of random vibration ("time amplitude", 10 kHz, about
3 G rms, fixed seed) to FILE:  make_input.py N FILE"""
import random
import sys

n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(262144)
with open(path, "w") as f:
    f.writelines(f"{i * 1e-4:.6f} {rng.gauss(0.0, 3.0):.6f}\n" for i in range(n))
