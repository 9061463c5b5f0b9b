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
smoke_start "$4" "$data" "$program"

# The list menus' rows, in the 640 x 480 interface space: the first row's
# top for a list of n items is (301 - step * n) / 2 + 122.
case "$title" in
  Kaltaro) row_step=60; row_height=45 ;;   # the 30-pixel font at 1.5
  Pellorin) row_step=70; row_height=60 ;;  # the 60-pixel font
  *) smoke_fail "unknown title $title" ;;
esac

# The selected row of a list of n items on a screenshot, or -1. The first
# title draws the selected item in red among white ones: the one row with
# many red pixels. The second draws it in white among grey ones (and its
# background has white peaks): the one row without grey pixels.
selected_row() {
  local image=$1 n=$2
  local top=$(((301 - row_step * n) / 2 + 122)) predicate
  if [ "$title" = Kaltaro ]; then
    predicate="(r>0.75 && g<0.3 && b<0.3) ? 1 : 0"
  else
    predicate="(abs(r-0.5)<0.03 && abs(g-0.5)<0.03 && abs(b-0.5)<0.03) ? 1 : 0"
  fi
  # One pass: the colour's pixels as 1, each row's band averaged to one
  # pixel of a 1 x n image, read back as counts.
  local format="" i
  for ((i = 0; i < n; i++)); do format+="%[fx:int(p{0,$i}.r*170*$row_step+0.5)] "; done
  local counts
  read -r -a counts < <(convert "$image" -crop "170x$((row_step * n))+25+$top" +repage \
    -fx "$predicate" -scale "1x$n!" -format "$format" info:)
  local found=-1 marked
  for ((i = 0; i < n; i++)); do
    if [ "$title" = Kaltaro ]; then
      [ "${counts[$i]}" -gt 300 ] && marked=1 || marked=0
    else
      [ "${counts[$i]}" -lt 60 ] && marked=1 || marked=0
    fi
    if [ "$marked" -eq 1 ]; then
      [ "$found" -eq -1 ] || { echo -1; return; }
      found=$i
    elif [ "${counts[$i]}" -gt 60 ] && [ "${counts[$i]}" -lt 300 ]; then
      echo -1  # neither clearly in the colour nor clearly not: on the move
      return
    fi
  done
  echo "$found"
}

is_logo() {
  smoke_shot logo
  read -r r g b < <(smoke_pixel logo 320 240)
  read -r cr cg cb < <(smoke_pixel logo 8 8)
  # The bright emblem in the middle on a dark blue ground.
  [ "$r" -gt 180 ] && [ "$g" -gt 180 ] && [ "$b" -gt 180 ] && [ "$cb" -gt "$cr" ] && [ "$cr" -lt 60 ]
}

# The menu background's night sky in the corner, and list row $2 of $1
# selected, on a screen that no longer moves (cheap looks first).
is_list() {
  local n=$1 row=$2
  smoke_shot now || return 1
  read -r r g b < <(smoke_pixel now 20 20)
  [ "$b" -gt "$r" ] && [ "$b" -gt 30 ] || return 1
  [ "$(selected_row "$(smoke_path now)" "$n")" -eq "$row" ] || return 1
  smoke_unchanged now
}
# The main menu of a fresh start: continue is hidden, four items.
is_main() { is_list 4 "$1"; }
# The options menu: five items, the first selected, and a title other than
# the main menu's.
is_options() {
  is_list 5 0 && [ "$(smoke_difference now main 640x110+0+0)" -gt 500 ]
}
is_main_again() { is_main 0 && [ "$(smoke_difference now main)" -lt 200 ]; }

smoke_wait "the window" smoke_find_window "$title"
smoke_wait "the logo" is_logo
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
