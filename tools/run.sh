#!/bin/sh
# Starts the system's programs from a build folder: the connectivity service in console mode
# and the main window beside it (under Xvfb when there is no display).
set -u
build="${1:-build}"
bin="$build/bin"
started=""

if [ -x "$bin/pontisvc" ]; then
  # The console mode ends when its input ends: give it a pipe that stays open until we
  # tell it "exit".
  console=$(mktemp -d "${TMPDIR:-/tmp}/pontisvc-console.XXXXXX")
  mkfifo "$console/in"
  exec 3<>"$console/in"
  rm -rf "$console"
  "$bin/pontisvc" -console <&3 &
  started="$started $!"
  echo "pontisvc started in console mode (pid $!)"
fi

if [ -x "$bin/MorvaneKelda" ]; then
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a "$bin/MorvaneKelda" &
  else
    "$bin/MorvaneKelda" &
  fi
  started="$started $!"
  echo "MorvaneKelda started (pid $!)"
fi

if [ -z "$started" ]; then
  echo "Built in $build; no program of the system is runnable yet."
  exit 0
fi
trap 'echo exit >&3 2>/dev/null; kill $started 2>/dev/null' INT TERM
wait
