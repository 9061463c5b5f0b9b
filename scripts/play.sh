#!/usr/bin/env bash
# Builds the games and runs one of them: scripts/play.sh [kaltaro|pellorin]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

title=${1:-kaltaro}
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)"

case "$title" in
  kaltaro|pellorin) ;;
  *) echo "usage: scripts/play.sh [kaltaro|pellorin]" >&2; exit 2 ;;
esac

echo "The $title data set is in build-release/data/$title."
echo "The engine (foundation, sound, video cards, textures and the primitive buffer) is built;"
echo "the scene, the game layer and the two games are not there yet."
