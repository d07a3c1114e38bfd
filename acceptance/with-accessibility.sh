#!/usr/bin/env bash
# Runs a command on the session bus with the accessibility bus up first:
# programs started before it would not hand their widgets to it.
set -u
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
"$@"
rc=$?
kill $launcher 2>/dev/null
exit $rc
