#!/usr/bin/python3
"""The averaged PSD with pandas.read_csv (C engine), scipy.signal.welch (Hann,
4096, 50 %) and the CSV written by pandas.  peer_pandas.py IN OUT"""
import sys

import pandas as pd
import scipy.signal

d = pd.read_csv(sys.argv[1], sep=" ", header=None, engine="c").to_numpy()
t, x = d[:, 0], d[:, 1]
fs = (len(t) - 1) / (t[-1] - t[0])
f, p = scipy.signal.welch(x, fs, window="hann", nperseg=4096, noverlap=2048)
pd.DataFrame({"frequency_hz": f, "psd": p}).to_csv(sys.argv[2], index=False)
