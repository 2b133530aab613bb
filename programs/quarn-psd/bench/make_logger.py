#!/usr/bin/env python3
"""Writes N rows of a logger file (a header, "Time (s)" and four channels in
g at 10 kHz, fixed seed) to FILE:  make_logger.py N FILE"""
import sys

import numpy as np

n, path = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(262144)
with open(path, "w") as f:
    f.write("Time (s),Accel X (g),Accel Y (g),Accel Z (g),Accel R (g)\n")
    step = 1000000
    for start in range(0, n, step):
        m = min(step, n - start)
        block = np.empty((m, 5))
        block[:, 0] = (start + np.arange(m)) * 1e-4
        block[:, 1:] = rng.normal(0.0, 3.0, (m, 4))
        np.savetxt(f, block, fmt="%.6f", delimiter=",")
