#!/usr/bin/env bash
# The load and fault measurements (acceptance/faults_measure.py): the
# browser on 10,000 pictures and on a folder changed while it is listed,
# saves, exports, the thumbnail cache and the settings on a full disk (a
# 2 MB tmpfs: run as root, or those rows are skipped), two instances of
# each program on one home. They run through the acceptance suite's
# install and desktops; the rows (case | expected | measured | verdict)
# go to standard output and to FIGURES. Exit status 1 when a row fails.
#   scripts/measure-faults.sh [BUILD] [faults_measure.Class ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
[ $# -gt 0 ] || set -- faults_measure
figures=${FIGURES:-$build/faults-figures.txt}
rm -f "$figures"
export FAULTS_FIGURES=$figures
# The measurements take minutes each: fewer side by side than the suite's default.
status=0
ACCEPTANCE_JOBS=${ACCEPTANCE_JOBS:-2} "$here/acceptance/run.sh" "$build" "$@" >"$build/faults-measure.log" 2>&1 || status=$?
echo "measure-faults: log in $build/faults-measure.log"
echo "case | expected | measured | verdict"
cat "$figures" 2>/dev/null || echo "(no figures: see the log)"
if grep -q '| FAILS$' "$figures" 2>/dev/null; then status=1; fi
exit $status
