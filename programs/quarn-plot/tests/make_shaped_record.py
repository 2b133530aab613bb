#!/usr/bin/env python3
"""Makes a random vibration record shaped to a test profile, for the tests.

  make_shaped_record.py DIR

Writes into DIR:
  profile.txt    the profile: 20 Hz 0.01, 80 Hz 0.04, 350 Hz 0.04, 1000 Hz 0.005
                 units^2/Hz, with a comment and a header line
  run1.txt       64 s at 4096 samples/s of white noise (a fixed seed) filtered
                 in the frequency domain to the profile (held flat beyond its
                 ends), "time amplitude" per line
  run2.txt       the same record at twice the amplitude: 6 dB too strong
"""
import os
import sys

import numpy as np

FS = 4096.0
N = 262144
PROFILE = [(20.0, 0.01), (80.0, 0.04), (350.0, 0.04), (1000.0, 0.005)]


def shaped():
    f = np.fft.rfftfreq(N, 1.0 / FS)
    pf = np.log([p[0] for p in PROFILE])
    pv = np.log([p[1] for p in PROFILE])
    target = np.exp(np.interp(np.log(np.clip(f, PROFILE[0][0], PROFILE[-1][0])), pf, pv))
    noise = np.random.default_rng(12).standard_normal(N)
    # White noise of unit variance has the one-sided PSD 2 / FS.
    return np.fft.irfft(np.fft.rfft(noise) * np.sqrt(target * FS / 2.0), N)


def main(argv):
    out = argv[1]
    with open(os.path.join(out, "profile.txt"), "w", newline="\n") as f:
        f.write("# a test profile: +3 dB/octave, flat, then falling\nfrequency_hz psd\n")
        for fr, p in PROFILE:
            f.write(f"{fr:g} {p:g}\n")
    x = shaped()
    t = np.arange(N) / FS
    for gain, name in ((1.0, "run1"), (2.0, "run2")):
        np.savetxt(os.path.join(out, name + ".txt"), np.column_stack((t, gain * x)), fmt=("%.15g", "%.9g"))


if __name__ == "__main__":
    main(sys.argv)
