#!/bin/sh
# Makes profile-check.png beside the README, its picture of a profile check:
# the averaged PSDs (10 Hz lines) of three runs made from examples/random.txt
# (run A with two channels, x and y; runs B and C with one, C twice as strong)
# against examples/profile.txt, in a scratch directory.
#
#   plot/make_report_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/profile.txt" "$work/"
cd "$work"
mkdir -p "shaker table" a x y

# The runs: time and the amplitude scaled, one column per channel.
awk '{ print $1, $2, 1.25 * $2 }' "$root/examples/random.txt" > a/run_A_table_vertical.txt
awk '{ print $1, 0.9 * $2 }' "$root/examples/random.txt" > "shaker table/run_B_table_vertical.txt"
awk '{ print $1, 2 * $2 }' "$root/examples/random.txt" > "shaker table/run_C_table_vertical.txt"
psd="$build/psd/quarn-psd"
"$psd" -q --df 10 "shaker table/run_B_table_vertical.txt" "shaker table/run_C_table_vertical.txt"
# Run A's two channels side by side in one file with its params file, as
# quarn-psd writes a file of several channels.
"$psd" -q --df 10 -c 1,2 -o x a/run_A_table_vertical.txt
"$psd" -q --df 10 -c 1,3 -o y a/run_A_table_vertical.txt
paste -d, x/run_A_table_vertical.psd.csv y/run_A_table_vertical.psd.csv |
  awk -F, 'NR == 1 { print "frequency_hz,x,y"; next } { print $1 "," $2 "," $4 }' \
  > "shaker table/run_A_table_vertical.psd.csv"
params() {
  echo "channel,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,average"
  for c in "$@"; do echo "$c,g,10000,20000,hann,1000,0.5,500,39,78,10,mean"; done
}
params x y > "shaker table/run_A_table_vertical.psd.params.csv"
params psd > "shaker table/run_B_table_vertical.psd.params.csv"
params psd > "shaker table/run_C_table_vertical.psd.params.csv"

# The verdicts go to the standard output; the picture is made either way.
"$build/plot/quarn-plot" --profile profile.txt --check --allow 5 \
  "shaker table/"*.psd.csv -o "$root/profile-check.png" || true
