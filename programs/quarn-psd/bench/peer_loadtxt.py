#!/usr/bin/python3
"""The averaged PSD the usual numpy way: np.loadtxt, scipy.signal.welch (Hann,
4096, 50 %), np.savetxt.  peer_loadtxt.py IN OUT"""
import sys

import numpy as np
import scipy.signal

d = np.loadtxt(sys.argv[1])
t, x = d[:, 0], d[:, 1]
fs = (len(t) - 1) / (t[-1] - t[0])
f, p = scipy.signal.welch(x, fs, window="hann", nperseg=4096, noverlap=2048)
np.savetxt(sys.argv[2], np.column_stack([f, p]), delimiter=",", header="frequency_hz,psd",
           comments="")
