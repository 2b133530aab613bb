#!/bin/sh
# Makes profile-check.png beside the README, its picture of a profile check:
# the averaged PSD of examples/random.txt (10 Hz lines) against
# examples/profile.txt, in a scratch directory.
#
#   plot/make_report_picture.sh [BUILD_DIR]     (default: build/dev)
#
# The PSD file comes from quarn-psd when the build has it, else from scipy's
# estimate of the same PSD (Hann, 1000 samples a segment, half overlapping).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/random.txt" "$root/examples/profile.txt" "$work/"

cd "$work"
if [ -x "$build/psd/quarn-psd" ]; then
  "$build/psd/quarn-psd" --df 10 random.txt >/dev/null
else
  /usr/bin/python3 - <<'PY'
import numpy as np
import scipy.signal

d = np.loadtxt("random.txt")
fs = (len(d) - 1) / (d[-1, 0] - d[0, 0])
f, p = scipy.signal.welch(d[:, 1], fs, nperseg=1000)
with open("random.psd.csv", "w", newline="\n") as out:
    out.write("frequency_hz,psd\n")
    for a, b in zip(f, p):
        out.write(f"{float(a)!r},{float(b)!r}\n")
PY
fi
# The verdict goes to the standard output; the picture is made either way.
"$build/plot/quarn-plot" --profile profile.txt --check random.psd.csv -o "$root/profile-check.png" || true
