#!/usr/bin/env bash
# A real-window smoke test of one program under Xvfb: it starts, shows its
# logo and then the main menu, goes to the options menu and back on real key
# presses, and quits through the main menu with exit code 0.
#   window_smoke.sh <program> <data folder> <window title> <screenshot folder>
# Needs Xvfb, xdotool and imagemagick. Screenshots of each stage, and the
# program's output, are left in the screenshot folder.
#
# Every wait polls for a state with a generous limit; nothing sleeps in the
# hope that the program has got somewhere. The program is stopped (SIGSTOP)
# while the test looks and runs in short slices between looks, so a screen
# that lasts a second of game time (the logos) cannot slip by however loaded
# the machine. A key is held until its effect shows: the menus ignore input
# while a transition runs, and a press released before that ends counts for
# nothing, as it would for a person.
set -euo pipefail
source "$(dirname "$0")/smoke_lib.sh"

program=$(realpath "$1")
data=$2
title=$3
# The window asked for, 800 x 600, is larger than the 640 x 480 display: the
# program opens the largest size that fits and writes it to its settings.
SMOKE_SETTINGS='[Video Card (Adapter 0)]\nActive=1\nWidth=800\nHeight=600\nFullScreen=0\n' \
  smoke_start "$4" "$data" "$program"

smoke_use_title "$title"

# The main menu of a fresh start: continue is hidden, four items.
is_main() { smoke_is_list 4 "$1"; }
# The options menu: five items, the first selected, and a title other than
# the main menu's.
is_options() {
  smoke_is_list 5 0 && [ "$(smoke_difference now main 640x110+0+0)" -gt 500 ]
}
is_main_again() { is_main 0 && [ "$(smoke_difference now main)" -lt 200 ]; }

smoke_wait "the window" smoke_find_window "$title"
fits_display() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$smoke_window" 2>/dev/null) || return 1
  grep -qx 'WIDTH=640' <<<"$geometry" && grep -qx 'HEIGHT=480' <<<"$geometry" &&
    grep -qx 'Width=640' "$smoke_work/run/$(basename "$program").ini" &&
    grep -qx 'Height=480' "$smoke_work/run/$(basename "$program").ini"
}
smoke_wait "a window that fits the display" fits_display
smoke_wait "the logo" smoke_is_logo
smoke_keep logo 01-logo
smoke_wait "the main menu" is_main 0
smoke_remember now main
smoke_keep now 02-main

# Down twice (high scores, options), select: the options menu.
smoke_press Down "high scores selected" is_main 1
smoke_press Down "options selected" is_main 2
smoke_press Return "the options menu" is_options
smoke_keep now 03-options
# Back: the main menu again, as it was at first.
smoke_press Escape "the main menu again" is_main_again
smoke_keep now 04-main-again
# Down three times to quit, select: the program ends by itself.
smoke_press Down "high scores selected" is_main 1
smoke_press Down "options selected" is_main 2
smoke_press Down "quit selected" is_main 3
smoke_keep now 05-quit-selected
smoke_press Return "the program to end" smoke_program_ended
smoke_expect_exit_code 0
echo "window_smoke: $title passed"
