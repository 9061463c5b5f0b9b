#!/usr/bin/env bash
# Builds one game and runs it: scripts/play.sh [kaltaro|pellorin]
# Builds only the program (Release, build-release/), not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

title=${1:-kaltaro}
case "$title" in
  kaltaro) program=Kaltaro ;;
  pellorin) program=Pellorin ;;
  *) echo "usage: scripts/play.sh [kaltaro|pellorin]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if ! cmake --build build-release --target help | grep -q "^$program:"; then
  echo "There is no $program program yet: the engine is built and tested (scripts/test.sh)," >&2
  echo "but the game layer and the two games are still to come." >&2
  exit 1
fi
cmake --build build-release -j "$(nproc)" --target "$program"
exec "$(find build-release/programs -type f -name "$program" -perm -u+x | head -n 1)"
