#!/bin/sh
# Runs every fuzz target of a clang build folder for a bounded time each, on a working corpus
# that starts from the target's seeds, and reports the crashes found in this run.
#   tools/fuzz.sh <build folder> <seconds per target>
set -u
build="${1:-build-fuzz}"
seconds="${2:-60}"
list="$build/fuzz-targets.txt"
[ -f "$list" ] || { echo "fuzz: $list is missing (configure $build with clang first)" >&2; exit 2; }

crashes="$build/fuzz-crashes"
mkdir -p "$crashes" "$build/corpus"
stamp="$build/fuzz-started"
: > "$stamp"
failed=0
tab=$(printf '\t')
while IFS="$tab" read -r name seeds dict; do
  [ -n "$name" ] || continue
  program="$build/bin/$name"
  if [ ! -x "$program" ]; then
    echo "== $name: not built" >&2
    failed=1
    continue
  fi
  work="$build/corpus/$name"
  mkdir -p "$work" "$crashes/$name"
  echo "== $name: ${seconds}s"
  # Each target runs with a root of its own: it may write settings, logs and files.
  root=$(mktemp -d "${TMPDIR:-/tmp}/kelda-fuzz.XXXXXX") || exit 1
  mkdir -p "$root/tmp"
  set -- -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$name/"
  [ -n "$dict" ] && set -- "$@" -dict="$dict"
  [ -d "$seeds" ] && set -- "$@" "$work" "$seeds" || set -- "$@" "$work"
  KELDA_ROOT="$root" TMPDIR="$root/tmp" timeout $((seconds + 120)) "$program" "$@" \
    > "$build/corpus/$name.log" 2>&1
  status=$?
  rm -rf "$root"
  grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$build/corpus/$name.log" | tr '\n' ' '
  echo
  [ "$status" -ne 0 ] && echo "   ended with status $status; see $build/corpus/$name.log"
done < "$list"

found=$(find "$crashes" -type f -newer "$stamp" 2>/dev/null)
if [ -n "$found" ]; then
  echo "new crashes (replay one with: $build/bin/<target> <file>):"
  echo "$found" | sed 's/^/   /'
  exit 1
fi
[ "$failed" -ne 0 ] && exit 1
echo "no new crashes"
