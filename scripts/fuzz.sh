#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, all at once:
#   scripts/fuzz.sh [build folder] [seconds]      (build-fuzz, 20)
# Each starts from its seed corpus (written by the build) in a corpus folder
# of its own; what a run finds is kept in <build>/fuzz-findings/<target>.
# Fails if any target crashed, hit a sanitizer report, ran out of memory or
# hung on one input.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
fuzz_dir=$build/tools/fuzz
findings=$build/fuzz-findings

targets=()
for program in "$fuzz_dir"/*_fuzz; do
  [ -x "$program" ] && targets+=("$(basename "$program")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $fuzz_dir" >&2
  exit 1
fi

rm -rf "$findings"
mkdir -p "$findings"
# Absolute paths: the targets change their current folder.
findings=$(cd "$findings" && pwd)
fuzz_dir=$(cd "$fuzz_dir" && pwd)
pids=()
for target in "${targets[@]}"; do
  work=$findings/$target
  mkdir -p "$work/corpus" "$work/tmp"
  cp "$fuzz_dir/seeds/$target"/* "$work/corpus/"
  # The targets' scratch folders go under the findings (TMPDIR): libFuzzer
  # ends a timed run without the destructors that would remove them.
  # Leaks are left to the test suites: the engine's fatal error ends the
  # program, and what it leaves allocated is not a finding.
  TMPDIR=$work/tmp ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzz_dir/$target" "$work/corpus" -artifact_prefix="$work/" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 >"$work/log.txt" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$target/log.txt" | grep -o '[0-9]*$')
    echo "fuzz: $target ok (${runs:-?} inputs)"
  else
    status=1
    echo "fuzz: $target FAILED; its input and log are in $findings/$target:" >&2
    grep -E 'ERROR|SUMMARY|==[0-9]+==|runtime error|Test unit written' "$findings/$target/log.txt" | head -20 >&2
  fi
done
exit $status
