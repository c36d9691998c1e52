#!/bin/sh
# Runs one test process with its own platform root: registry, application data, temporary,
# desktop and run folders all live in a fresh folder that is removed afterwards.
root=$(mktemp -d "${TMPDIR:-/tmp}/kelda-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
export KELDA_ROOT="$root"
export TMPDIR="$root/tmp"
mkdir -p "$TMPDIR"
"$@"
