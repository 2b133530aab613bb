#!/usr/bin/env bash
# quarn-psd beside its Python peers, whole process, measured side by side:
#   programs/quarn-psd/bench/compare.sh [BUILD_DIR]     (default build/release)
# One file of 2,000,000 samples (about 40 MB); a logger file of 1,000,000
# rows (a header, a time column and 4 channels); peak memory at 1,000,000,
# 2,000,000 and 10,000,000 samples, and at 1,000,000 and 10,000,000 logger
# rows; 50 files of 65,536 samples.
# Needs hyperfine, /usr/bin/time and /usr/bin/python3 with numpy, scipy, pandas.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
psd="$build/quarn-psd"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"

make_input() { /usr/bin/python3 "$root/bench/make_input.py" "$1" "$2"; }
make_input 2000000 r2m.txt
make_input 1000000 r1m.txt
make_input 10000000 r10m.txt
/usr/bin/python3 "$here/make_logger.py" 1000000 log1m.csv
/usr/bin/python3 "$here/make_logger.py" 10000000 log10m.csv
mkdir -p batch out
for i in $(seq -w 1 50); do head -n 65536 r1m.txt > "batch/b$i.txt"; done

echo "== one file of 2,000,000 samples ($(du -m r2m.txt | cut -f1) MB)"
hyperfine -N -w 1 -r "${RUNS:-10}" --export-markdown one.md \
  -n quarn-psd "$psd -q -o out r2m.txt" \
  -n "np.loadtxt + welch + np.savetxt" "/usr/bin/python3 $here/peer_loadtxt.py r2m.txt out/a.csv" \
  -n "pandas.read_csv + welch + to_csv" "/usr/bin/python3 $here/peer_pandas.py r2m.txt out/b.csv"

echo "== a logger file of 1,000,000 rows, 4 channels ($(du -m log1m.csv | cut -f1) MB)"
hyperfine -N -w 1 -r "${RUNS:-10}" --export-markdown logger.md \
  -n quarn-psd "$psd -q -o out log1m.csv" \
  -n "pandas.read_csv + welch x 4 + to_csv" "/usr/bin/python3 $here/peer_logger.py log1m.csv out/c.csv"

echo "== 50 files of 65,536 samples"
hyperfine -N -w 1 -r "${RUNS:-10}" --export-markdown batch.md \
  -n quarn-psd "$psd -q -o out $(echo batch/*.txt)" \
  -n "python loop" "/usr/bin/python3 $here/peer_batch.py out $(echo batch/*.txt)"

echo "== peak memory of quarn-psd"
for f in r1m.txt r2m.txt r10m.txt log1m.csv log10m.csv; do
  /usr/bin/time -f "$f: %M KB peak, %e s" "$psd" -q -o out "$f"
done
