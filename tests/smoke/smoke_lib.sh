# Shared steps of the real-window tests (sourced): a private Xvfb display,
# one program started in a copy of its data folder, screenshots taken while
# the program is stopped, waits that poll for a state, and key presses held
# until their effect shows.

smoke_work=""
smoke_shots=""
smoke_pid=""
smoke_xvfb_pid=""
smoke_window=""
# The longest any one wait polls, in seconds.
smoke_limit=${SMOKE_WAIT_SECONDS:-120}

smoke_cleanup() {
  if [ -n "$smoke_pid" ]; then
    kill -CONT "$smoke_pid" 2>/dev/null || true
    kill "$smoke_pid" 2>/dev/null || true
  fi
  [ -z "$smoke_xvfb_pid" ] || kill "$smoke_xvfb_pid" 2>/dev/null || true
  [ -z "$smoke_work" ] || rm -rf "$smoke_work"
}

smoke_fail() {
  echo "window_smoke: $*" >&2
  [ -z "$smoke_shots" ] || [ -z "$smoke_work" ] || cp "$smoke_work"/*.png "$smoke_shots/" 2>/dev/null || true
  exit 1
}

smoke_alive() { [ -n "$smoke_pid" ] && kill -0 "$smoke_pid" 2>/dev/null; }
smoke_program_ended() { ! smoke_alive; }

# smoke_start <screenshot folder> <data folder> <program>: a display of its
# own, the data copied to a scratch folder with a 640 x 480 window in the
# settings file, and the program started there.
smoke_start() {
  local shots=$1 data=$2 program=$3
  local tool
  for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null || smoke_fail "$tool is missing"
  done
  trap smoke_cleanup EXIT
  smoke_shots=$shots
  mkdir -p "$smoke_shots"
  rm -f "$smoke_shots"/*.png "$smoke_shots"/program.log
  smoke_work=$(mktemp -d)

  # Xvfb picks a free display number itself and writes it to the file, so
  # tests running side by side never race for one.
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$smoke_work/display" 2>"$smoke_work/xvfb.log" &
  smoke_xvfb_pid=$!
  local _
  for _ in $(seq 1 $((smoke_limit * 10))); do
    [ -s "$smoke_work/display" ] && break
    kill -0 "$smoke_xvfb_pid" 2>/dev/null || smoke_fail "Xvfb did not start: $(cat "$smoke_work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$smoke_work/display" ] || smoke_fail "timed out waiting for Xvfb"
  export DISPLAY=":$(tr -d '\n' <"$smoke_work/display")"

  mkdir "$smoke_work/run"
  cp -r "$data"/. "$smoke_work/run"
  local name
  name=$(basename "$program")
  printf '[Video Card (Adapter 0)]\nActive=1\nWidth=640\nHeight=480\nFullScreen=0\n' >"$smoke_work/run/$name.ini"
  unset SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
  # In the sanitizer build the window and sound stack's plug-in libraries,
  # unloaded before the leak check, leave allocations it cannot attribute;
  # this test checks behaviour (memory errors still stop it), the leak check
  # of a whole game session is the soak run's.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  (cd "$smoke_work/run" && exec "$program") >"$smoke_shots/program.log" 2>&1 &
  smoke_pid=$!
  kill -STOP "$smoke_pid" 2>/dev/null || true
}

# The program stays stopped while the test looks and runs only in slices
# of a fraction of a second between two looks: the game's step is capped at
# 0.04 s a frame, so it can never get further than a slice between looks,
# however loaded the machine (a one-second logo cannot slip by).
smoke_run_slice() {
  kill -CONT "$smoke_pid" 2>/dev/null || return 0
  sleep "${1:-0.3}"
  kill -STOP "$smoke_pid" 2>/dev/null || true
}

smoke_path() { echo "$smoke_work/$1.png"; }

# A screenshot of the whole display (the program is stopped meanwhile).
smoke_shot() { import -window root "$(smoke_path "$1")" 2>/dev/null; }

# A second screenshot a moment of running after $1 is the same: the screen
# has settled (no transition runs).
smoke_unchanged() {
  smoke_run_slice
  smoke_shot settle || return 1
  [ "$(smoke_difference settle "$1")" -eq 0 ]
}

# The colour of one pixel as "r g b".
smoke_pixel() {
  convert "$(smoke_path "$1")" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# The count of pixels that differ between two screenshots, within an
# optional box (WxH+X+Y).
smoke_difference() {
  local a b
  a=$(smoke_path "$1")
  b=$(smoke_path "$2")
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$smoke_work/crop_a.png"
    convert "$b" -crop "$3" +repage "$smoke_work/crop_b.png"
    a=$smoke_work/crop_a.png
    b=$smoke_work/crop_b.png
  fi
  local count
  count=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
  count=${count%% *}
  [[ "$count" =~ ^[0-9]+$ ]] || count=999999999
  echo "$count"
}

# smoke_keep <screenshot> <name>: keeps a copy in the screenshot folder.
smoke_keep() { cp "$(smoke_path "$1")" "$smoke_shots/$2.png"; }
# smoke_remember <screenshot> <name>: a working copy to compare with later.
smoke_remember() { cp "$(smoke_path "$1")" "$(smoke_path "$2")"; }

# smoke_wait <description> <command...>: polls the command until it
# succeeds; fails when the program ends first or the limit passes.
smoke_wait() {
  local description=$1
  shift
  local start=$SECONDS
  local deadline=$((SECONDS + smoke_limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ "$1" != smoke_program_ended ] && ! smoke_alive; then
      smoke_fail "the program ended while waiting for $description"
    fi
    if "$@"; then
      echo "window_smoke: $description after $((SECONDS - start)) s"
      return 0
    fi
    smoke_run_slice
  done
  smoke_fail "timed out waiting for $description"
}

# The program's window by its title, given the keyboard focus.
smoke_find_window() {
  smoke_window=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$smoke_window" ] || return 1
  timeout 10 xdotool windowfocus --sync "$smoke_window" 2>/dev/null || return 1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$smoke_window" ]
}

# smoke_press <key> <description> <command...>: holds the key down until the
# command sees its effect, then lets it go.
smoke_press() {
  local key=$1
  shift
  xdotool keydown "$key"
  smoke_wait "$@"
  xdotool keyup "$key"
}

# smoke_hold <key>, smoke_release <key>: a key held across several waits.
smoke_hold() { xdotool keydown "$1"; }
smoke_release() { xdotool keyup "$1"; }

smoke_expect_exit_code() {
  kill -CONT "$smoke_pid" 2>/dev/null || true
  local status=0
  wait "$smoke_pid" || status=$?
  smoke_pid=""
  [ "$status" -eq "$1" ] || smoke_fail "exit code $status, expected $1"
}
