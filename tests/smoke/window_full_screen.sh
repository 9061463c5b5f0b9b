#!/usr/bin/env bash
# A first start (no settings file) on a bare X server, with no window manager
# to honour the desktop's full-screen request: the window still covers the
# whole display and the player sees the game's picture on all of it.
#   window_full_screen.sh <program> <data folder> <window title> <screenshot folder>
# The display is 1024 x 768, larger than the default mode (800 x 600), so the
# picture is scaled up to fill it from edge to edge.
set -euo pipefail
source "$(dirname "$0")/smoke_lib.sh"

program=$(realpath "$1")
data=$2
title=$3
SMOKE_SCREEN=1024x768 SMOKE_NO_SETTINGS=1 smoke_start "$4" "$data" "$program"

# The window at the display's bounds.
covers_display() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$smoke_window" 2>/dev/null) || return 1
  grep -qx 'X=0' <<<"$geometry" && grep -qx 'Y=0' <<<"$geometry" &&
    grep -qx 'WIDTH=1024' <<<"$geometry" && grep -qx 'HEIGHT=768' <<<"$geometry"
}
# The mean brightness of each of a 4 x 4 grid of blocks of the display is
# above black: the picture reaches every part of the screen (the logos'
# backgrounds and the menus' cover it all).
lit_everywhere() {
  smoke_shot now || return 1
  local means
  means=$(convert "$(smoke_path now)" -crop 4x4@ +repage -format "%[fx:mean] " info:)
  [ "$(wc -w <<<"$means")" -eq 16 ] || return 1
  for mean in $means; do
    awk -v m="$mean" 'BEGIN { exit !(m > 0.04) }' || return 1
  done
}

smoke_wait "the window" smoke_find_window "$title"
smoke_wait "the window to cover the display" covers_display
smoke_keep_geometry() { xdotool getwindowgeometry "$smoke_window" >"$smoke_shots/geometry.txt"; }
smoke_keep_geometry
smoke_wait "a picture over the whole display" lit_everywhere
smoke_keep now 01-full-screen
echo "window_full_screen: $title passed"
