#!/usr/bin/python3
"""The same job in Python: a logger file read with pandas.read_csv (C
engine), the reference (the first channel) against each other channel with
scipy.signal.csd, welch and coherence (Hann, 4096, 50 %), H1, H2 and the
coherence written as one CSV by pandas.
peer_scipy.py IN OUT"""
import sys

import numpy as np
import pandas as pd
import scipy.signal as s

d = pd.read_csv(sys.argv[1], engine="c")
t = d.iloc[:, 0].to_numpy()
fs = (len(t) - 1) / (t[-1] - t[0])
x = d.iloc[:, 1].to_numpy()
kw = dict(window="hann", nperseg=4096, noverlap=2048)
f, pxx = s.welch(x, fs, **kw)
out = {"frequency_hz": f}
for name in d.columns[2:]:
    y = d[name].to_numpy()
    _, pxy = s.csd(x, y, fs, **kw)
    _, pyy = s.welch(y, fs, **kw)
    _, coh = s.coherence(x, y, fs, **kw)
    h1 = pxy / pxx
    out[name + "_h1"] = np.abs(h1)
    out[name + "_phase_deg"] = np.angle(h1, deg=True)
    out[name + "_h2"] = np.abs(pyy / np.conj(pxy))
    out[name + "_coherence"] = coh
pd.DataFrame(out).to_csv(sys.argv[2], index=False)
