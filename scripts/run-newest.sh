#!/usr/bin/env bash
# Starts the drawing application, or while it is not built yet the newest
# program that is.
set -euo pipefail
bin="${1:?build bin folder}"
for prog in kdraw kbarcode kviewer kmexplorer kmeprint kgifanimator; do
  if [ -x "$bin/$prog" ]; then exec "$bin/$prog"; fi
done
echo "No program of the suite is built yet; 'make test' runs what exists." >&2
exit 1
