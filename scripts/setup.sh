#!/usr/bin/env bash
# Installs every build and test dependency with apt-get. Quick when all is there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libsdl2-dev libode-dev
  libgl-dev libgl1-mesa-dev libgl1-mesa-dri
  xvfb xauth xdotool imagemagick
  mpg123 lame
  libpng-dev
  libcairo2-dev libfreetype-dev libfluidsynth-dev timgm6mb-soundfont fonts-dejavu-core
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
