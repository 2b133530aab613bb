#!/usr/bin/python3
"""A logger file's four channels with pandas.read_csv (C engine),
scipy.signal.welch of each (Hann, 4096, 50 %) and one CSV written by pandas.
peer_logger.py IN OUT"""
import sys

import pandas as pd
import scipy.signal

d = pd.read_csv(sys.argv[1], engine="c")
t = d.iloc[:, 0].to_numpy()
fs = (len(t) - 1) / (t[-1] - t[0])
out = {}
for name in d.columns[1:]:
    f, p = scipy.signal.welch(d[name].to_numpy(), fs, window="hann", nperseg=4096, noverlap=2048)
    out["frequency_hz"] = f
    out[name] = p
pd.DataFrame(out).to_csv(sys.argv[2], index=False)
