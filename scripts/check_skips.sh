#!/usr/bin/env bash
# Counts the tests that skipped themselves in a test run and fails on any
# that tests/expected_skips.txt does not expect: a test that skips passes in
# ctest's eyes, and one that skips in every run proves nothing.
#   check_skips.sh <results folder>
# The folder holds gtest's XML reports, one a ctest test (the build writes
# them to test-results/ of the build folder). Each skip is printed as
# "<suite>.<test>: <message>"; the expected ones are shell patterns matched
# against that line.
set -uo pipefail
results=$1
expected_list="$(dirname "$0")/../tests/expected_skips.txt"

shopt -s nullglob
reports=("$results"/*.xml)
if [ ${#reports[@]} -eq 0 ]; then
  echo "check_skips: no test reports in $results" >&2
  exit 1
fi

# "<suite>.<test>: <message>" for each skipped test case of the reports.
skips() {
  awk '
    /<testcase / && /result="skipped"/ {
      name = $0; sub(/.* name="/, "", name); sub(/".*/, "", name)
      suite = $0; sub(/.* classname="/, "", suite); sub(/".*/, "", suite)
      pending = suite "." name
      next
    }
    pending != "" && /<skipped message="/ {
      message = $0; sub(/.*<skipped message="/, "", message); sub(/".*/, "", message)
      # gtest puts the place of the skip first, on a line of its own.
      n = split(message, parts, "&#x0A;")
      message = parts[n]
      gsub(/&quot;/, "\"", message); gsub(/&apos;/, "\047", message)
      gsub(/&lt;/, "<", message); gsub(/&gt;/, ">", message); gsub(/&amp;/, "\\&", message)
      print pending ": " message
      pending = ""
    }
    /<\/testcase>/ { if (pending != "") print pending ": "; pending = "" }
  ' "$@"
}

patterns=()
if [ -f "$expected_list" ]; then
  while IFS= read -r line; do
    [[ -z "$line" || "$line" == \#* ]] || patterns+=("$line")
  done <"$expected_list"
fi

expected() {
  local pattern
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is meant as a pattern
    [[ "$1" == $pattern ]] && return 0
  done
  return 1
}

count=0
unexpected=0
while IFS= read -r skip; do
  count=$((count + 1))
  if expected "$skip"; then
    echo "skipped (expected): $skip"
  else
    echo "skipped (unexpected): $skip"
    unexpected=$((unexpected + 1))
  fi
done < <(skips "${reports[@]}" | sort)

echo "check_skips: $count tests skipped, $unexpected unexpected, in ${#reports[@]} test reports"
[ "$unexpected" -eq 0 ]
