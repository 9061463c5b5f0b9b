#!/usr/bin/env bash
# Builds one of the games and runs it on its generated data:
#   scripts/play.sh [kaltaro|pellorin]
set -euo pipefail
cd "$(dirname "$0")/.."

title=${1:-kaltaro}
case "$title" in
  kaltaro) target=kaltaro ;;
  pellorin) target=pellorin_game ;;
  *) echo "usage: scripts/play.sh [kaltaro|pellorin]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target "$target" sample_data

# The game reads its data from the current folder and writes its settings
# file (<program>.ini) and its save folder there.
cd "build-release/data/$title"
exec "../../programs/$title"
