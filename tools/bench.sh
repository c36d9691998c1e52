#!/bin/sh
# Runs every benchmark of a build folder and prints its figures.
set -u
build="${1:-build}"
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  root=$(mktemp -d)
  KELDA_ROOT="$root" "$b"
  rm -rf "$root"
done
