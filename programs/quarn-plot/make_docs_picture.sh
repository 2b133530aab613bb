#!/bin/sh
# Makes docs/spectra.svg, the README's picture: quarn on examples/random.txt
# with the mean removed, then quarn-plot, in a scratch directory.
#
#   programs/quarn-plot/make_docs_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/random.txt" "$work/"

cd "$work"
# A new session without a terminal: the closing key wait ends at once.
printf 'random.txt\n1\n' | setsid -w "$build/quarn" >/dev/null
"$build/quarn-plot" "$root/docs/spectra.svg"
