#!/usr/bin/env bash
# Builds and runs every check, each in a build folder of its own:
#   the layering of the includes (scripts/check_layers.sh);
#   the test suite normally (build/) and under AddressSanitizer and
#   UndefinedBehaviorSanitizer (build-sanitize/), and the data sets the two
#   generated, byte for byte;
#   the fuzz targets, about 20 s each (10 s in CI), all at once, under both
#   sanitizers (build-fuzz/, clang and libFuzzer; scripts/fuzz.sh);
#   the thread tests under ThreadSanitizer, with a headless race of every
#   mode in each title (build-tsan/).
# Every part runs even after one fails; the run fails if any did, or if a
# test skipped itself where tests/expected_skips.txt does not expect it. Each
# part says how long it took and how many CPU seconds it used.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
# A real-window test keeps up to two processors busy; with fewer than four,
# counting it as two would leave it running alone (tests/CMakeLists.txt).
window_test_processors=2
[ "$jobs" -ge 4 ] || window_test_processors=1
failed=()
if [ "${CI:-}" = true ]; then
  fuzz_seconds=${FUZZ_SECONDS:-10}
  # A clean checkout compiles everything once: a compiler cache would only
  # add its own work.
  cache=-DCORVANE_CCACHE=OFF
else
  fuzz_seconds=${FUZZ_SECONDS:-20}
  cache=-DCORVANE_CCACHE=ON
fi

# CPU seconds (user + system) of this shell's finished children so far.
children_cpu_seconds() {
  local stat fields ticks
  stat=$(</proc/$$/stat)
  read -r -a fields <<<"${stat##*) }"
  ticks=$(getconf CLK_TCK)
  # cutime and cstime, fields 16 and 17 of the line (13 and 14 after the name).
  echo $(((fields[13] + fields[14]) / ticks))
}

step() {
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS cpu_start
  cpu_start=$(children_cpu_seconds)
  "$@" || failed+=("$name")
  echo "=== $name: $((SECONDS - start)) s, $(($(children_cpu_seconds) - cpu_start)) CPU s"
}

# The test programs' own sources in batches and unoptimised: most of the
# compile time of a build from scratch (CMakeLists.txt); the engine keeps the
# build type's options.
test_sources=(-DCORVANE_UNITY_TESTS=ON -DCORVANE_TEST_COMPILE_OPTIONS=-O0)

configure_and_build() {
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$cache" -DCORVANE_WINDOW_TEST_PROCESSORS="$window_test_processors" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" --target "$target"
}

# ctest, then the count of the tests that skipped themselves (each gtest
# program reports to test-results/ of the build folder): a skip not expected
# by tests/expected_skips.txt fails the step.
run_tests() {
  local dir=$1; shift
  rm -rf "$dir/test-results"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
  bash scripts/check_skips.sh "$dir/test-results" || status=1
  return $status
}

suite() {
  local dir=$1 tests=$2; shift 2
  configure_and_build "$dir" all "$@" &&
    run_tests "$dir" --timeout 600 -R "$tests"
}

fuzz() {
  configure_and_build build-fuzz fuzz_targets \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
      -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON &&
    bash scripts/fuzz.sh build-fuzz "$fuzz_seconds"
}

# Both suites' builds generated the data set: every build type must write the
# same bytes. A difference is code whose results follow the optimiser or the
# memory layout (undefined behaviour, an order by pointers), or an object one
# build compiled from another state of the sources.
same_data() {
  local title
  for title in kaltaro pellorin; do
    if [ ! -f "$1/data/$title.stamp" ] || [ ! -f "$2/data/$title.stamp" ]; then
      echo "no $title data set in $1 or $2 to compare"
      return 1
    fi
  done
  diff -rq "$1/data" "$2/data"
}

# The thread tests play on the data set the sanitizer build generated, when it
# did: generating it again under ThreadSanitizer took a quarter of this step.
threads() {
  local data=(-DCORVANE_SAMPLE_DATA=)
  if [ -f build-sanitize/data/kaltaro.stamp ] && [ -f build-sanitize/data/pellorin.stamp ]; then
    data=(-DCORVANE_SAMPLE_DATA="$PWD/build-sanitize/data")
  fi
  cmake -S . -B build-tsan -G Ninja "$cache" "${test_sources[@]}" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCORVANE_TSAN=ON "${data[@]}" >/dev/null &&
    cmake --build build-tsan -j "$jobs" --target test_threads test_threads_gl soak &&
    run_tests build-tsan --timeout 120 -R '^test_threads'
}

step "layering" bash scripts/check_layers.sh
# The suites build without full debug information: it is most of the compile
# time, and a failing test is rebuilt with it by whoever looks into it.
# CI (CI=true, set by .ci/run) leaves out the plain build to stay inside its
# time: the sanitizer build runs the same tests.
if [ "${CI:-}" != true ]; then
  step "tests" suite build . "${test_sources[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"
fi
step "tests under ASan and UBSan" suite build-sanitize . "${test_sources[@]}" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
if [ "${CI:-}" != true ]; then
  step "one data set from both builds" same_data build build-sanitize
fi
step "fuzzing" fuzz
step "thread tests under TSan" threads

if [ ${#failed[@]} -ne 0 ]; then
  printf '=== FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "=== all passed"
