#!/usr/bin/env bash
# Builds and runs the whole test suite: once normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0

run_configuration() {
  local dir=$1; shift
  echo "=== Building $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== Testing $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1
}

run_configuration build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_configuration build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON

exit $status
