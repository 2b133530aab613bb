#!/usr/bin/env bash
# quarn-srs beside a numpy/scipy lfilter loop, whole process, side by side:
#   programs/quarn-srs/bench/compare.sh [BUILD_DIR]     (default build/release)
# One record of 1,000,000 samples at 200 kHz, 121 natural frequencies (1/12
# octaves from 10 Hz, and 10 kHz to end them, Q 10); peak memory at 1,000,000 and
# 10,000,000 samples.
# Needs hyperfine, /usr/bin/time and /usr/bin/python3 with numpy and scipy.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
srs="$build/quarn-srs"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 "$here/make_shock.py" 1000000 s1m.txt
/usr/bin/python3 "$here/make_shock.py" 10000000 s10m.txt
mkdir -p out

echo "== 1,000,000 samples ($(du -m s1m.txt | cut -f1) MB), 121 natural frequencies"
hyperfine -N -w 1 -r "${RUNS:-10}" --export-markdown one.md \
  -n quarn-srs "$srs -q -o out s1m.txt" \
  -n "np.loadtxt + 121 lfilter + np.savetxt" "/usr/bin/python3 $here/peer_lfilter.py s1m.txt out/p.csv"
echo "(the same spectrum: $(/usr/bin/python3 -c "
import numpy as np
a = np.loadtxt('out/s1m.srs.csv', delimiter=',', skiprows=1)
b = np.loadtxt('out/p.csv', delimiter=',', skiprows=1)
print('largest relative difference %.1e' % np.max(np.abs(a[:, 1] - b[:, 1]) / b[:, 1]))"))"

echo "== peak memory of quarn-srs"
for f in s1m.txt s10m.txt; do
  /usr/bin/time -f "$f: %M KB peak, %e s" "$srs" -q -o out "$f"
done
