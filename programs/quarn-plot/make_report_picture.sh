#!/bin/sh
# Makes docs/profile-check.png, the README's picture of a profile check:
# the averaged PSDs (10 Hz lines) of three runs made from examples/random.txt
# (run A with two channels, x and y; runs B and C with one, C twice as strong)
# against examples/profile.txt, in a scratch directory.
#
#   programs/quarn-plot/make_report_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/profile.txt" "$work/"
cd "$work"
mkdir "shaker table"

# The runs: time and the amplitude scaled, one column per channel.
awk 'BEGIN { print "time,x,y" } { print $1 "," $2 "," 1.25 * $2 }' "$root/examples/random.txt" \
  > "shaker table/run_A_table_vertical.csv"
awk '{ print $1, 0.9 * $2 }' "$root/examples/random.txt" > "shaker table/run_B_table_vertical.txt"
awk '{ print $1, 2 * $2 }' "$root/examples/random.txt" > "shaker table/run_C_table_vertical.txt"
"$build/quarn-psd" -q --df 10 --units g "shaker table/"run_*

# The verdicts go to the standard output; the picture is made either way.
"$build/quarn-plot" --profile profile.txt --check --allow 5 \
  "shaker table/"*.psd.csv -o "$root/docs/profile-check.png" || true
