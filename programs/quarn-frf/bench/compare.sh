#!/usr/bin/env bash
# quarn-frf beside the same job in Python, whole process, measured side by
# side:  programs/quarn-frf/bench/compare.sh [BUILD_DIR]   (default build/release)
# A logger file of 1,000,000 rows (a header, a time column, the reference and
# three responses; quarn-psd's benchmark file), then the peak memory at
# 1,000,000 and 10,000,000 rows.
# Needs hyperfine, /usr/bin/time and /usr/bin/python3 with numpy, scipy, pandas.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
frf="$build/quarn-frf"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 "$root/programs/quarn-psd/bench/make_logger.py" 1000000 log1m.csv
/usr/bin/python3 "$root/programs/quarn-psd/bench/make_logger.py" 10000000 log10m.csv
mkdir -p out

echo "== a logger file of 1,000,000 rows, reference and 3 responses ($(du -m log1m.csv | cut -f1) MB)"
hyperfine -N -w 1 -r "${RUNS:-10}" --export-markdown frf.md \
  -n quarn-frf "$frf -q -o out log1m.csv" \
  -n "pandas.read_csv + csd, welch, coherence x 3 + to_csv" \
     "/usr/bin/python3 $here/peer_scipy.py log1m.csv out/p.csv"

echo "== peak memory of quarn-frf"
for f in log1m.csv log10m.csv; do
  /usr/bin/time -f "$f: %M KB peak, %e s" "$frf" -q -o out "$f"
done
