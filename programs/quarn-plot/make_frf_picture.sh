#!/bin/sh
# Makes docs/frf-check.png, the README's picture of a shaker test: quarn-frf's
# transfer functions of examples/shaker.csv (2 Hz lines, 95 % bounds) from
# the table to each response, drawn by quarn-plot, in a scratch directory.
#
#   programs/quarn-plot/make_frf_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/shaker.csv" "$work/"
cd "$work"
"$build/quarn-frf" --reference "Table (g)" --df 2 --confidence 0.95 shaker.csv > /dev/null
"$build/quarn-plot" --title "Shaker test: the table to each response (examples/shaker.csv)" \
  shaker.frf.csv -o "$root/docs/frf-check.png"
