#!/usr/bin/env bash
# Installs what the build and the tests use, with apt-get (Debian 12). Quick
# and silent when everything is there; prints only what it installs, or
# apt's log when that fails.
set -euo pipefail

# One package a line, grouped by what needs it: add a tool's packages to its
# group (or a new one) when the tool comes.
PACKAGES=(
  # the build
  cmake ninja-build g++ pkg-config ccache
  # the engine and the games
  zlib1g-dev libsdl2-dev libode-dev libgl-dev libgl1-mesa-dev
  # the tests: GoogleTest, OpenGL in software (Mesa)
  libgtest-dev libgmock-dev libgl1-mesa-dri
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
  # the drawing benchmark
  libbenchmark-dev
  # the sample-data generator and the snapshot tool
  libpng-dev libcairo2-dev libfreetype-dev libfluidsynth-dev timgm6mb-soundfont fonts-dejavu-core fonts-dejavu-extra
  # the real-window smoke test of the programs
  xvfb xauth xdotool imagemagick
  # the X fonts that SDL's message box (a fatal error's message) draws with
  xfonts-base
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
         "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: installing failed" >&2
  exit 1
fi
