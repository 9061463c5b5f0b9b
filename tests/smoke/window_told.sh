#!/usr/bin/env bash
# What the player is told when something fails, in a real window under
# Xvfb, on the first program:
#   - a fatal error (an empty string table) shows its message in a message
#     box after the window has gone, and the program ends with 1;
#   - a sound file cut to nothing shows the file-error screen with the file's
#     name until Return, which ends the program with 1 without a second box;
#   - a save file that cannot be read is reported on the main menu, and yes
#     keeps it beside the save;
#   - a save that cannot be written is reported in the options menu;
#   - Escape in an empty name entry goes back to the main menu.
#   window_told.sh <program> <data folder> <screenshot folder>
set -euo pipefail
source "$(dirname "$0")/smoke_lib.sh"

program=$(realpath "$1")
data=$2
smoke_start "$3" "$data" "$program"
smoke_use_title Kaltaro
name=$(basename "$program")

# told_restart <setup command...>: the program again in a fresh copy of its
# data, after the setup command has spoiled it, on the same display.
told_restart() {
  rm -rf "$smoke_work/run"
  mkdir "$smoke_work/run"
  cp -r "$data"/. "$smoke_work/run"
  printf '[Video Card (Adapter 0)]\nActive=1\nWidth=640\nHeight=480\nFullScreen=0\n' >"$smoke_work/run/$name.ini"
  (cd "$smoke_work/run" && "$@")
  smoke_launch "$program"
}

logged() { grep -qF "$1" "$smoke_shots/program.log"; }
# The yes/no box of the menus: deep blue over the menu at its left edge.
box_shown() {
  smoke_shot now || return 1
  read -r r g b < <(smoke_pixel now 175 240)
  [ "$b" -gt 150 ] && [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && smoke_unchanged now
}
box_gone() {
  smoke_shot now || return 1
  read -r r g b < <(smoke_pixel now 175 240)
  ! { [ "$b" -gt 150 ] && [ "$r" -lt 60 ] && [ "$g" -lt 60 ]; } && smoke_unchanged now
}
is_main() { smoke_is_list 4 "$1"; }

# ---- The message box of a fatal error. The first start of smoke_start
# runs on whole data: it is ended at once and started again spoiled.
kill -CONT "$smoke_pid" 2>/dev/null || true
kill "$smoke_pid" 2>/dev/null || true
wait "$smoke_pid" 2>/dev/null || true
smoke_pid=""
: >"$smoke_shots/program.log"
told_restart truncate -s 0 english.txf
smoke_wait "the message written" logged "Kaltaro: LOCALE::Load - String table English.txf too short (0 bytes)"
# SDL's box is a plain X window of its own (the game's window is gone by
# then), shown by a child process while the program waits for it.
message_box=""
find_message_box() {
  # (xdotool does not find it by its name; the window tree lists it.)
  message_box=$(xwininfo -root -tree 2>/dev/null | awk '/"Kaltaro"/ { print $1; exit }')
  [ -n "$message_box" ] || return 1
  smoke_shot now || return 1
  # Its grey face in the middle of the black display (centred, 100 high).
  read -r r g b < <(smoke_pixel now 320 135)
  [ "$r" -gt 40 ] && [ "$r" -lt 90 ] && [ "$g" -gt 40 ] && [ "$b" -gt 40 ]
}
smoke_wait "the message box" find_message_box
smoke_keep now 01-fatal-message-box
xdotool windowfocus "$message_box" 2>/dev/null || true
smoke_press Return "the program to end" smoke_program_ended
smoke_expect_exit_code 1

# ---- A sound file cut to nothing: the file-error screen names it.
told_restart truncate -s 0 audio/menu/move.sdp
smoke_wait "the window" smoke_find_window Kaltaro
# White text on black, with the name on its own line under the message.
error_screen() {
  smoke_shot now || return 1
  read -r r g b < <(smoke_pixel now 8 8)
  [ "$r" -lt 10 ] && [ "$g" -lt 10 ] && [ "$b" -lt 10 ] || return 1
  [ "$(smoke_count now 560x36+40+332 white 20)" -gt 20 ] && [ "$(smoke_count now 400x150+120+165 white 20)" -gt 80 ]
}
smoke_wait "the file-error screen" error_screen
smoke_keep now 02-file-error-screen
smoke_press Return "the program to end" smoke_program_ended
smoke_expect_exit_code 1
logged "Kaltaro: File Error Occurred: Audio\\Menu\\move.sdp" ||
  smoke_fail "the message does not name the file"

# ---- A save file that cannot be read.
damaged_save() { mkdir -p Saves && head -c 100 /dev/zero | tr '\0' 'x' >Saves/KALTARO; }
told_restart damaged_save
smoke_wait "the window" smoke_find_window Kaltaro
smoke_wait "the damaged-save question" box_shown
smoke_keep now 03-damaged-save-question
smoke_press Left "yes chosen" true
smoke_run_slice
smoke_press Return "the main menu without a career" is_main 0
smoke_keep now 04-new-career-main
[ -f "$smoke_work/run/Saves/KALTARO.DAMAGED" ] || smoke_fail "the damaged save was not kept"
cmp -s "$smoke_work/run/Saves/KALTARO.DAMAGED" <(head -c 100 /dev/zero | tr '\0' 'x') ||
  smoke_fail "the kept save differs from the damaged one"

# ---- Escape in an empty name entry: back to the main menu.
# The name entry (its cursor blinks: the screen never settles): another
# title than the main menu's, and no list.
smoke_remember now main
name_entry() {
  smoke_shot now || return 1
  [ "$(smoke_difference now main 640x110+0+0)" -gt 500 ] &&
    [ "$(smoke_selected_row "$(smoke_path now)" 4)" -eq -1 ]
}
smoke_press Return "the name entry" name_entry
smoke_keep now 05-name-entry
smoke_press Escape "the main menu again" is_main 0

# ---- A save that cannot be written: Options > Save says so.
rm -rf "$smoke_work/run/Saves"
echo "not a folder" >"$smoke_work/run/Saves"
smoke_press Down "high scores selected" is_main 1
smoke_press Down "options selected" is_main 2
is_options() { smoke_is_list 5 "$1"; }
smoke_press Return "the options menu" is_options 0
smoke_press Down "effects selected" is_options 1
smoke_press Down "controls selected" is_options 2
smoke_press Down "save selected" is_options 3
smoke_press Return "the save-failed message" box_shown
smoke_keep now 06-save-failed
smoke_press Return "the message closed" box_gone
smoke_press Escape "the main menu" is_main 0
smoke_press Down "high scores selected" is_main 1
smoke_press Down "options selected" is_main 2
smoke_press Down "quit selected" is_main 3
smoke_press Return "the program to end" smoke_program_ended
smoke_expect_exit_code 0
echo "window_told: passed"
