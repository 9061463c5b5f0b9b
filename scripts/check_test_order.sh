#!/usr/bin/env bash
# Runs every test program of a build whole, in one process, twice over and
# in shuffled orders: a test that leans on another's leftovers, on running
# first, or on a state that a repeat does not set up again fails here even
# when the suite's shards happen to pass.
#   check_test_order.sh <build folder> [<seed>...]
# Each run is `<program> --gtest_repeat=2 --gtest_shuffle
# --gtest_random_seed=<seed>` (the repeat draws a second order from the
# seed); five seeds when none are given. JOBS (4 by default) programs run
# side by side; PROGRAMS names some of them ("test_render test_scene"). The logs stay in test-order/ of the build folder; a failing
# run's command is printed to replay it.
set -uo pipefail
build=$(realpath "$1")
shift
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3 4 5)
jobs=${JOBS:-4}
logs=$build/test-order
mkdir -p "$logs"

shopt -s nullglob
programs=()
for program in "$build"/tests/test_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  [ -z "${PROGRAMS:-}" ] || [[ " $PROGRAMS " == *" $(basename "$program") "* ]] || continue
  programs+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "check_test_order: no test programs in $build/tests" >&2
  exit 1
fi
for program in "${programs[@]}"; do rm -f "$logs/$(basename "$program")".seed*.log; done

# One run: its log, and "PASS" or "FAIL" with the command on the last line.
run_one() {
  local program=$1 seed=$2 log
  log=$logs/$(basename "$program").seed$seed.log
  local command=("$program" --gtest_repeat=2 --gtest_shuffle "--gtest_random_seed=$seed")
  local start=$SECONDS
  # ctest runs the programs in the tests folder of the build.
  if (cd "$build/tests" && env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX "${command[@]}") >"$log" 2>&1; then
    echo "PASS $(basename "$program") seed $seed ($((SECONDS - start)) s)"
  else
    echo "FAIL $(basename "$program") seed $seed ($((SECONDS - start)) s): (cd $build/tests && ${command[*]}); log $log"
  fi
}
export -f run_one
export build logs

results=$(for program in "${programs[@]}"; do
            for seed in "${seeds[@]}"; do printf '%s\0%s\0' "$program" "$seed"; done
          done | xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$0" "$1"')
echo "$results" | sort
failures=$(grep -c '^FAIL' <<<"$results")
echo "check_test_order: ${#programs[@]} programs, ${#seeds[@]} seeds, $failures failed runs"
[ "$failures" -eq 0 ]
