#!/usr/bin/env bash
# The acceptance suite: installs the build into a private root, then runs
# every scenario (acceptance/*_test.py) against the installed programs on
# desktops of their own, under a private session bus that carries the
# accessibility bus. Logs and screenshots: <build>/acceptance/out/; each
# scenario's home is a short folder of its own under the temporary folder,
# kept when the scenario fails (the link "home" in its out folder).
#   acceptance/run.sh <build folder> [module | module.Class | module.Class.test ...]
# ACCEPTANCE_JOBS (default 3): classes of scenarios run side by side.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh <build folder> [scenario...]}" && pwd)"
shift
out="$build/acceptance"
root="$out/root"
# The homes lie outside the build (acceptance/desktop.py, short_temp_dir); those that failed scenarios kept
# (each out folder's link "home" names one) go with the out folder.
if [ -d "$out/out" ]; then
  find "$out/out" -mindepth 3 -maxdepth 3 -type l -name home -print0 | while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    case "$(basename "$target")" in kv-*) rm -rf -- "$target" ;; esac
  done
fi
rm -rf "$out"
mkdir -p "$out"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$out/install.log"
export ACCEPTANCE_BIN="$root/usr/bin" ACCEPTANCE_ROOT="$root/usr" ACCEPTANCE_BUILD_BIN="$build/bin"
export ACCEPTANCE_OUT="$out/out"
# Debian's own interpreter: the accessibility bindings (python3-pyatspi) are its.
python=/usr/bin/python3
cd "$here"
# A runtime folder of the suite's own: the accessibility bus puts its socket
# there, so runs side by side never share one.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
set +e
dbus-run-session -- "$here/with-accessibility.sh" "$python" "$here/suite.py" -j "${ACCEPTANCE_JOBS:-3}" "$@" 2>&1 \
  | grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon' | tee "$out/log.txt"
status=${PIPESTATUS[0]}
set -e
echo "acceptance: logs and screenshots in $out"
exit $status
