#!/bin/sh
# Makes profile-check.png beside the README, its picture of a profile check:
# the averaged PSD of examples/random.txt (10 Hz lines) against
# examples/profile.txt, in a scratch directory.
#
#   plot/make_report_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/random.txt" "$root/examples/profile.txt" "$work/"

cd "$work"
"$build/psd/quarn-psd" --df 10 random.txt >/dev/null
# The verdict goes to the standard output; the picture is made either way.
"$build/plot/quarn-plot" --profile profile.txt --check random.psd.csv -o "$root/profile-check.png" || true
