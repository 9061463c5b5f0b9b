#!/usr/bin/env bash
# A real-window smoke test of one program under Xvfb: it starts, shows its
# logo and then the main menu, goes to the options menu and back on real key
# presses, and quits through the main menu with exit code 0.
#   window_smoke.sh <program> <data folder> <window title>
# Needs xvfb-run, xdotool and imagemagick's import. Every wait polls for a
# state with a generous limit.
set -euo pipefail

if [ -z "${SMOKE_INSIDE_XVFB:-}" ]; then
  for tool in xvfb-run xdotool import compare; do
    command -v "$tool" >/dev/null || { echo "window_smoke: $tool is missing" >&2; exit 1; }
  done
  SMOKE_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi

program=$(realpath "$1")
data=$2
title=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data"/. "$work"
cd "$work"
name=$(basename "$program")
printf '[Video Card (Adapter 0)]\nActive=1\nWidth=640\nHeight=480\nFullScreen=0\n' > "$name.ini"
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

"$program" &
pid=$!

fail() {
  echo "window_smoke: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

shot() { import -window root "$work/$1.png"; }
# The colour of one pixel as "r g b".
pixel() { convert "$work/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
# White pixels (list item texts) inside a box.
white_pixels() {
  convert "$work/$1.png" -crop "$2" +repage -fx "(r>0.9 && g>0.9 && b>0.9) ? 1 : 0" -format "%[fx:int(mean*w*h)]" info:
}
# Waits until "$@" succeeds, polling, for at most 60 s.
wait_for() {
  local description=$1
  shift
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $description"
    if "$@"; then return 0; fi
    sleep 0.2
  done
  fail "timed out waiting for $description"
}

is_logo() {
  shot logo
  read -r r g b < <(pixel logo 320 240)
  read -r cr cg cb < <(pixel logo 8 8)
  # The bright emblem in the middle on a dark blue ground.
  [ "$r" -gt 180 ] && [ "$g" -gt 180 ] && [ "$b" -gt 180 ] && [ "$cb" -gt "$cr" ] && [ "$cr" -lt 60 ]
}
is_main() {
  shot main
  read -r r g b < <(pixel main 20 20)
  # The menu background's night sky, and the list's texts.
  [ "$b" -gt "$r" ] && [ "$b" -gt 30 ] && [ "$(white_pixels main 400x240+20+140)" -gt 500 ]
}
differs_from_main() {
  shot now
  local diff
  diff=$(compare -metric AE "$work/now.png" "$work/main.png" null: 2>&1 || true)
  [ "${diff%% *}" -gt 2000 ] 2>/dev/null
}
same_as_main() {
  shot now
  local diff
  diff=$(compare -metric AE "$work/now.png" "$work/main.png" null: 2>&1 || true)
  [ "${diff%% *}" -lt 200 ] 2>/dev/null
}

window=""
find_window() { window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for "the window" find_window
wait_for "the logo" is_logo
wait_for "the main menu" is_main
sleep 0.5
is_main || fail "the main menu did not settle"

# Each key is held for a while: the game polls the keyboard once a frame,
# so a press shorter than a frame could be missed on a loaded machine.
press() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.25
    xdotool keyup "$key"
    sleep 0.25
  done
}

# Down twice (high scores, options), select: the options menu.
press Down Down Return
wait_for "the options menu" differs_from_main
# Back: the main menu again, as it was.
press Escape
wait_for "the main menu again" same_as_main
# Down three times to quit, select.
press Down Down Down Return
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not quit"
wait "$pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
echo "window_smoke: $title passed"
