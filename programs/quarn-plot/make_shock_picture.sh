#!/bin/sh
# Makes docs/shock-check.png, the README's picture of a shock check: the
# shock response spectrum of examples/shock.txt (Q 10, 1/12 octave) against
# examples/shock-requirement.txt with a -3/+6 dB tolerance, the time history
# above it, in a scratch directory.
#
#   programs/quarn-plot/make_shock_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp "$root/examples/shock.txt" "$root/examples/shock-requirement.txt" "$work/examples/"
cd "$work"
"$build/quarn-srs" -q examples/shock.txt
"$build/quarn-plot" --profile examples/shock-requirement.txt --tolerance -3:+6 --units g --check \
  examples/shock.srs.csv -o "$root/docs/shock-check.png"
