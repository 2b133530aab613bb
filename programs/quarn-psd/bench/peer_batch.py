#!/usr/bin/python3
"""One Python process looping over many files with the same scipy call as
peer_loadtxt.py.  peer_batch.py OUTDIR IN..."""
import os
import sys

import numpy as np
import scipy.signal

out = sys.argv[1]
for path in sys.argv[2:]:
    d = np.loadtxt(path)
    t, x = d[:, 0], d[:, 1]
    fs = (len(t) - 1) / (t[-1] - t[0])
    f, p = scipy.signal.welch(x, fs, window="hann", nperseg=4096, noverlap=2048)
    name = os.path.splitext(os.path.basename(path))[0]
    np.savetxt(os.path.join(out, name + ".psd.csv"), np.column_stack([f, p]), delimiter=",",
               header="frequency_hz,psd", comments="")
