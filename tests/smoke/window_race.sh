#!/usr/bin/env bash
# A whole race of one program in a real window under Xvfb, on real key
# presses: a new career from the main menu (a one-letter name, the first
# character, the race mode, the first course), the countdown, the run to the
# finish with accelerate held and short taps of left and right on the way,
# the result screen and the screens after it, back to the main menu, and
# quit with exit code 0.
#   window_race.sh <program> <data folder> <window title> <screenshot folder> [<plain program>]
# With a fifth argument naming a program that exists (the same program of a
# build without the sanitizers, beside this one), that program runs instead:
# a whole race costs several times the processor time under the sanitizers.
# Needs Xvfb, xdotool and imagemagick. Screenshots of each stage, and the
# program's output, are left in the screenshot folder.
#
# As in window_smoke.sh, every wait polls for a state seen on a screenshot,
# the program runs in short slices between looks, and a key is held until
# its effect shows.
set -euo pipefail
source "$(dirname "$0")/smoke_lib.sh"

program=$(realpath "$1")
if [ -n "${5:-}" ] && [ -x "$5" ]; then
  program=$(realpath "$5")
  echo "window_race: running $program"
fi
data=$2
title=$3
smoke_start "$4" "$data" "$program"
smoke_use_title "$title"
# The race, from the first frame to the result screen: about 70 s of game
# time; the limit is in the program's processor seconds, as every wait's.
race_limit=${SMOKE_RACE_SECONDS:-600}

# The night sky of the menus' background in the corner.
is_night_sky() {
  local r g b
  read -r r g b < <(smoke_pixel "$1" 20 20)
  [ "$b" -gt "$r" ] && [ "$b" -gt 30 ] && [ "$r" -lt 40 ]
}

# The green "Enter" hint at the bottom right: a menu is shown.
has_select_hint() { [ "$(smoke_count "$1" 60x30+565+412 'rgb(65,180,100)' 15)" -gt 150 ]; }

# The title band no longer moves (the screen's transition has ended).
title_settled() {
  smoke_run_slice
  smoke_shot settle || return 1
  [ "$(smoke_difference settle "$1" 640x110+0+0)" -lt 50 ]
}
title_differs() { [ "$(smoke_difference "$1" "$2" 640x110+0+0)" -gt 500 ]; }
title_matches() { [ "$(smoke_difference "$1" "$2" 640x110+0+0)" -lt 300 ]; }

# The chosen cell of a pick menu of n cells centred in a row, from the red
# frame drawn around it (it wobbles, so its mean position is taken), or -1.
picked_cell() {
  local n=$1 step x
  case "$n" in
    3) step=187 ;;
    5) step=123 ;;
  esac
  x=$(smoke_centre_x now 640x300+0+90 red 20)
  [ "$x" -ge 0 ] || { echo -1; return; }
  # Cell i's centre is 320 + (i - (n - 1) / 2) * step.
  echo $(((2 * (x - 320) + (n - 1) * step + step) / (2 * step)))
}

is_pick() {
  local n=$1 cell=$2
  smoke_shot now || return 1
  is_night_sky now || return 1
  [ "$(picked_cell "$n")" -eq "$cell" ] || return 1
  title_settled now
}

is_name_entry() {
  smoke_shot now || return 1
  is_night_sky now && title_differs now main || return 1
  [ "$(smoke_centre_x now 640x300+0+90 red 20)" -eq -1 ] || return 1
  title_settled now
}
# The typed letter in white in the first cell of the name (the cursor, in
# green, moves on to the next).
name_whites() { smoke_count "$1" 260x40+170+258 white 10; }
is_letter_typed() {
  smoke_shot now || return 1
  [ $(($(name_whites now) - $(name_whites name))) -gt 50 ]
}
is_character() { is_pick 5 0 && title_differs now name; }
is_mode() { is_pick 3 "$1" && title_differs now character; }
is_course() { is_pick 3 0 && title_differs now mode; }
is_course_again() { is_pick 3 0 && title_matches now course; }
is_mode_again() { is_pick 3 0 && title_matches now mode; }

# The race's own view: neither the menus' night sky nor a menu over it,
# the course's bright daylight sky in the corner.
is_race_view() {
  local r g b
  read -r r g b < <(smoke_pixel "$1" 8 8)
  [ "$r" -gt 100 ] && [ "$g" -gt 120 ] && [ "$b" -gt 150 ] || return 1
  ! is_night_sky "$1" && ! has_select_hint "$1"
}
# The countdown: the course is shown and the rider stands at the start
# (only the snow's sparkle moves).
is_countdown() {
  smoke_shot now || return 1
  is_race_view now || return 1
  smoke_run_slice
  smoke_shot settle || return 1
  [ "$(smoke_difference settle now)" -lt 2000 ]
}
# On the way down: the view moves from one look to the next.
is_racing() {
  smoke_shot now || return 1
  is_race_view now || return 1
  smoke_run_slice
  smoke_shot settle || return 1
  [ "$(smoke_difference settle now)" -gt 20000 ]
}
# A menu over the race's view: the result screen at the finish and the
# screens after it (the run's replay plays behind them).
is_menu_over_race() {
  smoke_shot now || return 1
  has_select_hint now && ! is_night_sky now
}

# A short tap of a key, a few frames long.
tap() {
  xdotool keydown "$1"
  smoke_run_slice 0.1
  xdotool keyup "$1"
}

# Runs the course to its result screen with accelerate held: every few
# looks a tap of left and one of right at once, so the rider steers without
# being thrown off the course. The result screen waits for a key, so the
# looks can be seconds apart (each costs a screenshot and its reading).
# Keeps a screenshot part of the way down.
race_to_result() {
  local looks=0
  smoke_watch_start
  until is_menu_over_race; do
    smoke_alive || smoke_fail "the program ended during the race"
    ! smoke_watch_over "$race_limit" || smoke_fail "timed out waiting for the result screen: $smoke_watch_reason"
    looks=$((looks + 1))
    [ "$looks" -ne 10 ] || smoke_keep now 10-mid-race
    if ((looks % 3 == 0)); then
      tap Left
      tap Right
    fi
    smoke_run_slice 2
  done
  echo "window_race: the result screen after $(smoke_watch_spent)"
}

# Presses Return on each screen after the finish (the result, its table and
# any medal pages) until the course menu is back.
leave_results() {
  local presses=0
  smoke_watch_start
  until is_course_again; do
    smoke_alive || smoke_fail "the program ended after the race"
    ! smoke_watch_over || smoke_fail "timed out waiting for the course menu after the race: $smoke_watch_reason"
    if is_menu_over_race; then
      presses=$((presses + 1))
      [ "$presses" -le 20 ] || smoke_fail "still on the screens after the race after 20 presses of Return"
      smoke_keep now "$(printf '12-after-race-%02d' "$presses")"
      xdotool keydown Return
      smoke_run_slice
      xdotool keyup Return
    fi
    smoke_run_slice
  done
  echo "window_race: the course menu again after $presses presses of Return"
}

smoke_wait "the window" smoke_find_window "$title"
smoke_wait "the logo" smoke_is_logo
smoke_keep logo 01-logo
# A fresh start: four items, new game selected.
smoke_wait "the main menu" smoke_is_list 4 0
smoke_remember now main
smoke_keep now 02-main

smoke_press Return "the name entry" is_name_entry
smoke_remember now name
smoke_press r "the letter typed" is_letter_typed
smoke_keep now 03-name
smoke_press Return "the character menu" is_character
smoke_remember now character
smoke_keep now 04-character
smoke_press Return "the mode menu" is_mode 0
smoke_remember now mode
# Right twice: token dash, then race (the last item).
smoke_press Right "token dash chosen" is_mode 1
smoke_press Right "race chosen" is_mode 2
smoke_keep now 05-mode-race
smoke_press Return "the course menu" is_course
smoke_remember now course
smoke_keep now 06-course

# The first course: it loads, then counts down; accelerate is held from the
# countdown to the finish.
# The course loads for several seconds: a press is made again only while
# the course menu is still shown as it was, never once the loading has begun
# (the race would take it for the pause key). The loading screen is looked
# at once a second, and only its corner is read: a look costs more processor
# time than the slice of loading between two looks.
press_course() {
  local looks=0
  smoke_watch_start
  tap Return
  # A slow load (a sanitizer build) can leave too little of the countdown
  # between two looks: a race already under way will do as well.
  until smoke_shot now && is_race_view now && { is_countdown || is_racing; }; do
    smoke_alive || smoke_fail "the program ended while waiting for the countdown"
    ! smoke_watch_over || smoke_fail "timed out waiting for the countdown: $smoke_watch_reason"
    looks=$((looks + 1))
    if ((looks % 4 == 0)) && is_course_again; then
      echo "window_race: Return again on the course menu"
      tap Return
    fi
    smoke_run_slice 1
  done
  echo "window_race: the countdown (or the race under way) after $(smoke_watch_spent)"
}
press_course
smoke_keep now 07-countdown
smoke_hold a
smoke_wait "the rider under way" is_racing
smoke_keep now 08-racing
race_to_result
smoke_release a
smoke_keep now 11-result
leave_results
smoke_keep now 13-course-again

# Back twice to the main menu, now with continue: five items, quit the last.
smoke_press Escape "the mode menu again" is_mode_again
smoke_press Escape "the main menu again" smoke_is_list 5 0
smoke_keep now 14-main-again
smoke_press Down "new game selected" smoke_is_list 5 1
smoke_press Down "high scores selected" smoke_is_list 5 2
smoke_press Down "options selected" smoke_is_list 5 3
smoke_press Down "quit selected" smoke_is_list 5 4
smoke_press Return "the program to end" smoke_program_ended
smoke_expect_exit_code 0
echo "window_race: $title passed"
