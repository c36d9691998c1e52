#!/bin/sh
# Runs one test process with its own platform root: registry, application data, temporary,
# desktop and run folders all live in a fresh folder that is removed afterwards.
root=$(mktemp -d "${TMPDIR:-/tmp}/kelda-test.XXXXXX") || exit 1

# A test that crashes leaves the helpers it started (a test server, a display) running, and
# they would hold the test's output open, so CTest would wait for them forever: whatever
# still runs with this root in its environment is ended with the test.
finish() {
  for environ in $(grep -lzxF "KELDA_ROOT=$root" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] && kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$root"
}
trap finish EXIT
trap 'exit 143' INT TERM

export KELDA_ROOT="$root"
# The caller's display is not the test's: with it, windows would go to the caller's desktop.
# Tests of the display start an Xvfb of their own and name it themselves.
unset DISPLAY
export TMPDIR="$root/tmp"
mkdir -p "$TMPDIR"
"$@"
