#!/usr/bin/env bash
# quarn-psd run by GNU parallel, one process per file, writes the same
# results, byte for byte, as one quarn-psd run over all the files.
# Usage: parallel_runs.sh QUARN_PSD EXAMPLES_DIR; exit status 77: skipped.
set -euo pipefail
psd=$1
examples=$2
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "skipped: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/apart" "$work/together"

# Eight records, two with blanks in their names: the bundled ones and
# scaled, shortened copies of the random record.
cp "$examples/shock.txt" "$examples/random.txt" "$work/in/"
for k in 1 2 3 4 5 6; do
  awk -v k="$k" 'NR <= 2000 * k { printf "%s %.6f\n", $1, $2 * k }' "$examples/random.txt" \
    >"$work/in/run $k.txt"
done

cd "$work/in"
parallel --will-cite "$psd" -q --nperseg 512 -o "$work/apart" ::: *.txt
"$psd" -q --nperseg 512 -o "$work/together" *.txt

count=$(find "$work/together" -type f -name '*.psd.csv' | wc -l)
if [ "$count" -ne 8 ]; then
  echo "one run over the files wrote $count PSD files, not 8" >&2
  exit 1
fi
diff -r "$work/apart" "$work/together"
echo "8 files: the results of parallel runs are those of one run"
