#!/usr/bin/env bash
# A campaign split by GNU parallel on one machine: one process per record
# (each result with its exact sums), partial campaigns of nine records each,
# merged. The merge must be, byte for byte, what one `quarn-psd --campaign`
# run of all the records writes; each record's result what one run over all
# of them writes; the joined summaries a row per record and channel.
# Usage: parallel_campaign.sh QUARN_PSD; exit status 77: skipped.
set -euo pipefail
psd=$1
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "skipped: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir data
# 30 records of 1,200 to 2,070 samples at 1 kHz, one of them with a blank in
# its name.
for k in $(seq 1 30); do
  awk -v k="$k" 'BEGIN {
    srand(k); print "time (s),x (m/s^2)"
    for (i = 0; i < 1200 + 30 * k; i++) printf "%.6f,%.9f\n", i / 1000, cos(i * k / 40) + rand()
  }' >"data/rec $(printf %02d "$k").csv"
done
estimate=(--nperseg 256 --window hamming)

parallel --will-cite "$psd" -q --mergeable "${estimate[@]}" -o apart --summary 'apart/{#}.summary.csv' {} \
  ::: data/*.csv
parallel --will-cite -n 9 "$psd" -q "${estimate[@]}" -o parts --campaign 'part-{#}' {} ::: data/*.csv
"$psd" -o together --merge campaign parts/part-*.psd.csv >merge.out
"$psd" --merge-summaries together/summary.csv apart/*.summary.csv

"$psd" -q --mergeable "${estimate[@]}" -o one data/*.csv
"$psd" -q "${estimate[@]}" -o one --campaign campaign data/*.csv
for f in campaign.psd.csv campaign.psd.params.csv campaign.psd.sums.csv; do
  cmp "one/$f" "together/$f"
done
rm one/campaign.*
rm apart/*.summary.csv
diff -r one apart
rows=$(($(wc -l <together/summary.csv) - 1))
[ "$rows" -eq 30 ] || { echo "the joined summary has $rows rows, not 30" >&2; exit 1; }
grep -q ', 30 files$' merge.out || { cat merge.out; echo "the merge did not name 30 files" >&2; exit 1; }
echo "30 records: four partial campaigns by GNU parallel merge into the campaign, byte for byte"
