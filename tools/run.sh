#!/bin/sh
# Starts the system's programs from a build folder: the connectivity service in console mode
# and the main window beside it (under Xvfb when there is no display), and says what it
# started and what is not built yet. Ctrl-C (or SIGTERM) stops everything it started and
# exits 0; typing "exit" at the terminal stops the service, as its prompt says.
set -u
build="${1:-build}"
bin="$build/bin"
pids=""

if [ -x "$bin/pontisvc" ]; then
  if [ -t 0 ]; then
    # The service reads the terminal: a program started with & reads nothing otherwise.
    exec 3<&0
  else
    # Without a terminal the console mode would end with its input: give it a pipe that
    # stays open until it is stopped.
    console=$(mktemp -d "${TMPDIR:-/tmp}/pontisvc-console.XXXXXX")
    mkfifo "$console/in"
    exec 3<>"$console/in"
    rm -rf "$console"
  fi
  "$bin/pontisvc" -console <&3 &
  pids="$pids $!"
  echo "Started: pontisvc, the connectivity service, in console mode (pid $!)."
else
  echo "Not built yet: pontisvc, the connectivity service."
fi

if [ -x "$bin/MorvaneKelda" ]; then
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a "$bin/MorvaneKelda" &
  else
    "$bin/MorvaneKelda" &
  fi
  pids="$pids $!"
  echo "Started: MorvaneKelda, the main window (pid $!)."
else
  echo "Not built yet: MorvaneKelda, the main window."
fi

if [ -z "$pids" ]; then
  echo "Built in $build; no program of the system is runnable yet."
  exit 0
fi

stop() {
  trap '' INT TERM
  echo "Stopping:$pids"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null
  wait
  echo "Stopped."
  exit 0
}
trap stop INT TERM
echo "Ctrl-C stops them all."
wait
echo "Every program has ended."
exit 0
