#!/bin/sh
# Makes docs/batch-check.png, the README's picture of a batch: the averaged
# PSDs (10 Hz lines) of 30 runs made from examples/random.txt (each its
# samples turned round by a different count and scaled by 0.88 to 1.05; run
# 12 twice as strong) against examples/profile.txt, each drawn as its own
# curve with its verdict in the legend, in a scratch directory.
#
#   programs/quarn-plot/make_batch_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/profile.txt" "$work/"
cd "$work"
mkdir batch
i=1
while [ "$i" -le 30 ]; do
  name=$(printf 'batch/run_%02d.txt' "$i")
  awk -v shift=$((i * 331)) -v i="$i" '
    { t[NR] = $1; a[NR] = $2 }
    END {
      s = (i == 12) ? 2.0 : 0.88 + 0.17 * ((i * 37) % 61) / 60
      for (k = 1; k <= NR; ++k) print t[k], s * a[(k - 1 + shift) % NR + 1]
    }' "$root/examples/random.txt" > "$name"
  i=$((i + 1))
done
"$build/quarn-psd" -q --df 10 --units g batch/run_*.txt

# The verdicts go to the standard output; the picture is made either way.
"$build/quarn-plot" --profile profile.txt --check --allow 5 batch/*.psd.csv \
  -o "$root/docs/batch-check.png" || true
