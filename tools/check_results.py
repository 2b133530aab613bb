#!/usr/bin/python3
"""Checks a run's console numbers and result files against an independent
computation, for the golden results of the tests.

  /usr/bin/python3 tools/check_results.py RECORD RUNDIR REMOVAL

RECORD is the time history, RUNDIR the directory where quarn ran on it (with
console.txt, its standard output, and the three result files), REMOVAL 1 or
2 as answered. The kept samples are taken as the program takes them (the
largest power of two of records, amplitudes in single precision, the mean
removed in double and rounded), transformed with numpy's FFT in double
precision, and the spectra derived as the README describes. Every value
must agree within single-precision error of the transform; the statistics
are printed beside the console's for a look by eye.
"""
import math
import sys

import numpy as np


def main():
    record, rundir, removal = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
    words = open(record).read().split()
    times = [float(w) for w in words[0::2]]
    amps = np.array([np.float32(w) for w in words[1::2]], dtype=np.float32)
    n = min(len(times), len(amps), 262144)
    m = 1 << (n.bit_length() - 1)
    nstages = m.bit_length() - 1
    x = amps[:m].astype(np.float64)
    tfirst, tlast = times[0], times[m - 1]
    dt = (tlast - tfirst) / (m - 1)
    tspan = tlast - tfirst
    df = 1.0 / tspan
    ave = x.sum() / m
    rms = math.sqrt((x ** 2).sum() / m)
    sd = math.sqrt(rms ** 2 - ave ** 2)
    kurt = (x ** 4).sum() / (sd ** 4 * m)
    print("independent: samples=%d dt=%.5g sr=%.6e span %.6g to %.6g ave=%.4g sd=%.4g "
          "rms=%.4g kurtosis=%.4g df=%.4g TF=%.4g"
          % (m, dt, 1 / dt, tfirst, tlast, ave, sd, rms, kurt, df, m * dt))
    console = open(rundir + "/console.txt").read()
    start = console.index(" samples=")
    print("console:    " + " ".join(console[start:console.index("Mean removal")].split()))
    print("console:    " + " ".join(console[console.index("TF ="):].split()[:4]))

    if removal:
        x = (x - ave).astype(np.float32).astype(np.float64)
    X = np.fft.fft(x) / m
    half = m // 2
    mag = np.abs(X[:half])
    fft = np.where(np.arange(half) == 0, mag, 2 * mag)
    psd = np.where(np.arange(half) == 0, mag ** 2 / df, (2 * mag) ** 2 * 0.5 / df)
    esd = psd * (m * dt)
    freq = np.arange(half) * df

    # Single precision through nstages stages: each adds a few units of 2^-24
    # of the spectrum's norm; seven printed digits add 5e-7 of the value.
    eps = 4 * nstages * 2.0 ** -24
    worst = 0.0
    for name, ref, scale in (("fft.out", fft, np.sqrt(np.mean(fft ** 2))),
                             ("psd.out", psd, None), ("quarn.out", esd, None)):
        got = np.loadtxt(rundir + "/" + name)
        assert got.shape == (half, 2), (name, got.shape)
        assert np.all(np.abs(got[:, 0] - freq) <= 5e-7 * np.abs(freq)), name + ": frequencies"
        if scale is None:  # a squared magnitude: twice the relative error
            bound = 2 * eps * np.sqrt(np.mean(ref)) * np.sqrt(ref) * 2 + eps ** 2 * np.mean(ref)
        else:
            bound = eps * scale
        bound = bound + 5e-7 * np.abs(ref)
        ratio = np.max(np.abs(got[:, 1] - ref) / bound)
        print("%-9s %d lines, worst error %.3f of the single-precision bound" % (name, half, ratio))
        worst = max(worst, ratio)
    if worst > 1:
        sys.exit("results differ from the independent computation")


main()
