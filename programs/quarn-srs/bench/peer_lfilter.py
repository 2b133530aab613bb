#!/usr/bin/env python3
"""The maximax shock response spectrum as a numpy/scipy script does it: load
the text, one lfilter run of the ramp-invariant SDOF filter a natural
frequency (1/12 octaves from 10 Hz, and 10 kHz to end them, Q 10, one damped period of
zeros after the record), write a CSV.  peer_lfilter.py INPUT OUTPUT"""
import math
import sys

import numpy as np
from scipy.signal import lfilter

data = np.loadtxt(sys.argv[1])
t, x = data[:, 0], data[:, 1]
fs = (len(t) - 1) / (t[-1] - t[0])
zeta = 0.05
freqs = np.append(10 * 2 ** (np.arange(120) / 12), 10000.0)
out = []
for fn in freqs:
    w = 2 * math.pi * fn
    wd = w * math.sqrt(1 - zeta * zeta)
    e = math.exp(-zeta * w / fs)
    k = wd / fs
    c, s = e * math.cos(k), e * math.sin(k)
    sp = s / k
    b = [1 - sp, 2 * (sp - c), e * e - sp]
    a = [1, -2 * c, e * e]
    tail = math.ceil(fs / (fn * math.sqrt(1 - zeta * zeta))) + 2
    y = lfilter(b, a, np.concatenate([x, np.zeros(tail)]))
    out.append(max(y.max(), -y.min()))
np.savetxt(sys.argv[2], np.column_stack([freqs, out]), delimiter=",", header="frequency_hz,srs",
           comments="")
