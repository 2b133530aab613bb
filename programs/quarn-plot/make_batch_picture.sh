#!/bin/sh
# Makes docs/batch-check.png, the README's picture of a batch: 30 runs made
# from examples/random.txt as the campaign's are (run 12 twice as strong),
# each drawn as its own curve with its verdict in the legend.
#
#   programs/quarn-plot/make_batch_picture.sh [BUILD_DIR]     (default: build/dev)
set -eu
here=$(dirname "$0")
exec "$here/make_campaign_picture.sh" "${1:-$here/../../build/dev}" 30 12 batch
