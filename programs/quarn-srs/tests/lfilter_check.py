"""The shock response spectra of quarn-srs's result against the same
recursion run by scipy.signal.lfilter: prints the largest relative difference.

usage: lfilter_check.py INPUT RESULT Q
INPUT: a time column and channels (header row); RESULT: NAME.srs.csv with the
columns <channel>_<kind> for maximax, pos, neg, primary, residual and pv.
"""
import csv
import math
import sys

import numpy as np
from scipy.signal import lfilter


def coefficients(fn, zeta, fs, displacement):
    """Ramp-invariant SDOF filter: b, a for lfilter."""
    t = 1.0 / fs
    w = 2 * math.pi * fn
    wd = w * math.sqrt(1 - zeta * zeta)
    e = math.exp(-zeta * w * t)
    k = wd * t
    c, s = e * math.cos(k), e * math.sin(k)
    a = [1.0, -2 * c, e * e]
    if not displacement:
        sp = s / k
        return [1 - sp, 2 * (sp - c), e * e - sp], a
    p1 = -2 * zeta / w
    q = (2 * zeta * zeta - 1) / wd
    r = q * s + p1 * c
    n2 = -2 * c * p1 + t + p1 + r
    n1 = p1 * e * e - 2 * c * t + 2 * c * p1 - p1 - 2 * r
    n0 = (t - p1) * e * e + r
    scale = -1 / (t * w * w)
    return [n2 * scale, n1 * scale, n0 * scale], a


def main():
    src, result, qf = sys.argv[1], sys.argv[2], float(sys.argv[3])
    zeta = 1 / (2 * qf)
    with open(src) as f:
        names = next(csv.reader(f))
    data = np.loadtxt(src, delimiter=",", skiprows=1, ndmin=2)
    fs = (len(data) - 1) / (data[-1, 0] - data[0, 0])
    with open(result) as f:
        rows = list(csv.reader(f))
    head, body = rows[0], np.array(rows[1:], dtype=float)
    worst = 0.0
    for j, name in enumerate(names[1:], start=1):
        x = data[:, j]
        for i, fn in enumerate(body[:, 0]):
            fd = fn * math.sqrt(1 - zeta * zeta)
            tail = math.ceil(fs / fd) + 2
            xx = np.concatenate([x, np.zeros(tail)])
            b, a = coefficients(fn, zeta, fs, False)
            y = lfilter(b, a, xx)
            yp, yr = y[: len(x)], y[len(x):]
            want = {
                "pos": max(0.0, y.max()),
                "neg": -min(0.0, y.min()),
                "primary": max(0.0, yp.max(), -yp.min()),
                "residual": max(yr.max(), -yr.min()),
            }
            want["maximax"] = max(want["pos"], want["neg"])
            b, a = coefficients(fn, zeta, fs, True)
            z = lfilter(b, a, xx)
            want["pv"] = 2 * math.pi * fn * max(0.0, z.max(), -z.min())
            for kind, v in want.items():
                got = body[i, head.index(name + "_" + kind)]
                worst = max(worst, abs(got - v) / abs(v))
    print(f"{worst:.3e}")


main()
