#!/usr/bin/env bash
# The acceptance suite: installs the build into a private root, then runs
# every scenario (acceptance/*_test.py) against the installed programs on
# desktops of their own, under a private session bus that carries the
# accessibility bus. Logs and screenshots: <build>/acceptance/out/.
#   acceptance/run.sh <build folder> [scenario file or unittest name...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh <build folder> [scenario...]}" && pwd)"
shift
out="$build/acceptance"
root="$out/root"
rm -rf "$out"
mkdir -p "$out"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$out/install.log"
export ACCEPTANCE_BIN="$root/usr/bin" ACCEPTANCE_ROOT="$root/usr" ACCEPTANCE_BUILD_BIN="$build/bin"
export ACCEPTANCE_OUT="$out/out"
# Debian's own interpreter: the accessibility bindings (python3-pyatspi) are its.
python=/usr/bin/python3
if [ $# -eq 0 ]; then
  set -- discover -v -s "$here" -p '*_test.py'
else
  set -- -v "$@"
fi
cd "$here"
# A runtime folder of the suite's own: the accessibility bus puts its socket
# there, so runs side by side never share one.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- "$here/with-accessibility.sh" "$python" -m unittest "$@" 2>&1 \
  | grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon' | tee "$out/log.txt" || true
grep -q '^OK' "$out/log.txt" || status=1
echo "acceptance: logs and screenshots in $out"
exit $status
