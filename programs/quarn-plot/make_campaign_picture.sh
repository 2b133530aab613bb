#!/bin/sh
# Makes docs/campaign-check.png, the README's picture of a campaign: the
# averaged PSDs (10 Hz lines) of 60 runs made from examples/random.txt (each
# its samples turned round by a different count and scaled by 0.88 to 1.05;
# runs 20 and 45 twice as strong) against examples/profile.txt, drawn as
# their envelope with the failing runs named, in a scratch directory. With
# a count, the runs twice as strong and a name, the same for another set:
# make_batch_picture.sh draws 30 runs, each its own curve.
#
#   programs/quarn-plot/make_campaign_picture.sh [BUILD_DIR [RUNS STRONG NAME]]
#       (default: build/dev 60 "20 45" campaign)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
runs=${2:-60}
strong=${3:-20 45}
name=${4:-campaign}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/profile.txt" "$work/"
cd "$work"
mkdir "$name"
i=1
while [ "$i" -le "$runs" ]; do
  run=$(printf '%s/run_%02d.txt' "$name" "$i")
  awk -v shift=$((i * 331)) -v i="$i" -v strong=" $strong " '
    { t[NR] = $1; a[NR] = $2 }
    END {
      s = index(strong, " " i " ") ? 2.0 : 0.88 + 0.17 * ((i * 37) % 61) / 60
      for (k = 1; k <= NR; ++k) print t[k], s * a[(k - 1 + shift) % NR + 1]
    }' "$root/examples/random.txt" > "$run"
  i=$((i + 1))
done
"$build/quarn-psd" -q --df 10 --units g "$name"/run_*.txt

# The verdicts go to the standard output; the picture is made either way.
"$build/quarn-plot" --profile profile.txt --check --allow 5 "$name"/*.psd.csv \
  -o "$root/docs/$name-check.png" || true
