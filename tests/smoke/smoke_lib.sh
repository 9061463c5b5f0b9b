# Shared steps of the real-window tests (sourced): a private Xvfb display,
# one program started in a copy of its data folder, screenshots taken while
# the program is stopped, waits that poll for a state, and key presses held
# until their effect shows.

# The test's name, before each line it prints.
smoke_name=$(basename "$0" .sh)
smoke_work=""
smoke_shots=""
smoke_pid=""
smoke_xvfb_pid=""
smoke_window=""
# Every wait follows the program's progress rather than the clock: the
# program runs only in slices between looks, and on a loaded machine it
# waits for a processor through much of each slice, so a limit on the clock
# can pass while the program is still well on its way (the logo after 114 s
# on a machine loaded five times over). A wait gives up once the program has
# been let run for smoke_limit seconds since it began without the state
# showing: the sum of its slices, less the time its main thread stood ready
# but waiting for a processor (the kernel's scheduler statistics).
smoke_limit=${SMOKE_WAIT_SECONDS:-60}
# The steps before the program runs (Xvfb, the launch) wait on the clock.
smoke_start_limit=${SMOKE_START_SECONDS:-300}
# Microseconds the program has been let run so far.
smoke_run_us=0

smoke_cleanup() {
  if [ -n "$smoke_pid" ]; then
    kill -CONT "$smoke_pid" 2>/dev/null || true
    kill "$smoke_pid" 2>/dev/null || true
    wait "$smoke_pid" 2>/dev/null || true
  fi
  if [ -n "$smoke_xvfb_pid" ]; then
    kill "$smoke_xvfb_pid" 2>/dev/null || true
    wait "$smoke_xvfb_pid" 2>/dev/null || true
  fi
  [ -z "$smoke_work" ] || rm -rf "$smoke_work"
}

smoke_fail() {
  echo "$smoke_name: $*" >&2
  smoke_describe_failure >&2
  [ -z "$smoke_shots" ] || [ -z "$smoke_work" ] || cp "$smoke_work"/*.png "$smoke_shots/" 2>/dev/null || true
  exit 1
}

# What a person looking into a failure first asks for, printed with it: the
# program's state and last output, and the display's windows.
smoke_describe_failure() {
  [ -n "$smoke_pid" ] || return 0
  echo "$smoke_name: program state: $(ps -o stat=,etime=,time= -p "$smoke_pid" 2>/dev/null || echo ended)"
  if [ -n "${DISPLAY:-}" ]; then
    local window shown
    shown=" $(xdotool search --onlyvisible --name . 2>/dev/null | tr '\n' ' ')"
    for window in $(xdotool search --name . 2>/dev/null); do
      echo "$smoke_name: window $window \"$(xdotool getwindowname "$window" 2>/dev/null)\"" \
        "$([[ "$shown" == *" $window "* ]] && echo shown || echo "not shown")"
    done
    echo "$smoke_name: focus on $(xdotool getwindowfocus 2>/dev/null || echo none)"
    [ -z "$smoke_work" ] || smoke_shot failure || true
  fi
  if [ -n "$smoke_shots" ] && [ -s "$smoke_shots/program.log" ]; then
    echo "$smoke_name: the program's last output:"
    tail -n 20 "$smoke_shots/program.log"
  fi
}

smoke_alive() { [ -n "$smoke_pid" ] && kill -0 "$smoke_pid" 2>/dev/null; }
smoke_program_ended() { ! smoke_alive; }

# smoke_start <screenshot folder> <data folder> <program>: a display of its
# own, the data copied to a scratch folder with a 640 x 480 window in the
# settings file, and the program started there. SMOKE_SCREEN gives the
# display another size (WxH); SMOKE_NO_SETTINGS=1 starts the program without
# a settings file, as a first start does.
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
  Xvfb -displayfd 3 -screen 0 "${SMOKE_SCREEN:-640x480}x24" -nolisten tcp 3>"$smoke_work/display" 2>"$smoke_work/xvfb.log" &
  smoke_xvfb_pid=$!
  local _
  for _ in $(seq 1 $((smoke_start_limit * 10))); do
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
  if [ "${SMOKE_NO_SETTINGS:-0}" != 1 ]; then
    printf "${SMOKE_SETTINGS:-[Video Card (Adapter 0)]\nActive=1\nWidth=640\nHeight=480\nFullScreen=0\n}" \
      >"$smoke_work/run/$name.ini"
  fi
  unset SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
  # In the sanitizer build the window and sound stack's plug-in libraries,
  # unloaded before the leak check, leave allocations it cannot attribute;
  # this test checks behaviour (memory errors still stop it), the leak check
  # of a whole game session is the soak run's.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  : >"$smoke_shots/program.log"
  smoke_launch "$program"
}

# smoke_launch <program>: the program started in the run folder, its output
# appended to the log, and held stopped before its first instruction. The
# child stops itself once it has dropped this shell's exit trap: a signal
# that reached a freshly forked child before that would run the trap there
# and delete the test's working folder under the test.
smoke_launch() {
  local program=$1
  (trap - EXIT; kill -STOP "$BASHPID"; cd "$smoke_work/run" && exec "$program") >>"$smoke_shots/program.log" 2>&1 &
  smoke_pid=$!
  local _
  for _ in $(seq 1 $((smoke_start_limit * 100))); do
    [[ "$(ps -o stat= -p "$smoke_pid" 2>/dev/null)" == T* ]] && return 0
    sleep 0.01
  done
  smoke_fail "the program did not start"
}

# The program stays stopped while the test looks and runs only in slices
# of a fraction of a second between two looks: the game's step is capped at
# 0.04 s a frame, so it can never get further than a slice between looks,
# however loaded the machine (a one-second logo cannot slip by).
smoke_run_slice() {
  local queued_before started
  queued_before=$(smoke_queued_ns)
  started=$(smoke_now_us)
  kill -CONT "$smoke_pid" 2>/dev/null || return 0
  sleep "${1:-0.3}"
  kill -STOP "$smoke_pid" 2>/dev/null || true
  local queued=$(($(smoke_queued_ns) - queued_before))
  ((queued >= 0)) || queued=0  # the program has ended meanwhile
  local ran=$(($(smoke_now_us) - started - queued / 1000))
  ((ran <= 0)) || smoke_run_us=$((smoke_run_us + ran))
}

smoke_now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# Nanoseconds the program's main thread has stood ready to run but waiting
# for a processor (the second field of its schedstat; 0 once it is gone).
smoke_queued_ns() {
  local run queued rest
  read -r run queued rest 2>/dev/null <"/proc/$smoke_pid/schedstat" || { echo 0; return; }
  echo "$queued"
}

# smoke_watch_start: a wait begins. smoke_watch_over [limit]: true once the
# program has been let run for the limit's seconds (smoke_limit by default)
# since then, with the reason in smoke_watch_reason. smoke_watch_spent: what
# the wait has taken so far.
smoke_watch_start() {
  smoke_watch_began=$SECONDS
  smoke_watch_first_us=$smoke_run_us
  smoke_watch_reason=""
}

smoke_watch_over() {
  local limit=${1:-$smoke_limit}
  ((smoke_run_us - smoke_watch_first_us >= limit * 1000000)) || return 1
  smoke_watch_reason="the program ran for $limit s ($(smoke_watch_spent))"
}

smoke_watch_spent() {
  local run=$(((smoke_run_us - smoke_watch_first_us) / 100000))
  echo "$((SECONDS - smoke_watch_began)) s, $((run / 10)).$((run % 10)) s of it running"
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

# smoke_count <screenshot> <box WxH+X+Y> <colour> <fuzz %>: the count of
# pixels in the box within the fuzz of the colour.
smoke_count() {
  convert "$(smoke_path "$1")" -crop "$2" +repage -fuzz "$4%" -fill black +opaque "$3" -fill white -opaque "$3" \
    -format "%[fx:int(mean*w*h+0.5)]" info:
}

# smoke_centre_x <screenshot> <box WxH+X+Y> <colour> <fuzz %>: the mean x
# on the screen of the pixels in the box within the fuzz of the colour, to
# 10 pixels, or -1 when fewer than 200 pixels match.
smoke_centre_x() {
  local box=$2
  local width=${box%%x*} left=${box#*+}
  left=${left%%+*}
  convert "$(smoke_path "$1")" -crop "$box" +repage -fuzz "$4%" -fill black +opaque "$3" -fill white -opaque "$3" \
    -scale "$((width / 10))x1!" -depth 8 txt:- |
    awk -F'[(,)]' -v left="$left" -v height="${box#*x}" '
      NR > 1 { w = $3 / 255; s += w; m += w * ($1 * 10 + 5) }
      END { if (s * 10 * int(height) < 200) print -1; else printf "%d\n", left + m / s }'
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
  smoke_watch_start
  until smoke_watch_over; do
    if [ "$1" != smoke_program_ended ] && ! smoke_alive; then
      smoke_fail "the program ended while waiting for $description"
    fi
    if "$@"; then
      echo "$smoke_name: $description after $(smoke_watch_spent)"
      return 0
    fi
    smoke_run_slice
  done
  smoke_fail "timed out waiting for $description: $smoke_watch_reason"
}

# The program's window by its title, given the keyboard focus. Only a
# mapped window is taken: focusing one not yet shown waits out its timeout
# while the program stands stopped, which on a loaded machine starved its
# start-up of running time.
smoke_find_window() {
  smoke_window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$smoke_window" ] || return 1
  timeout 10 xdotool windowfocus --sync "$smoke_window" 2>/dev/null || return 1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$smoke_window" ]
}

# smoke_press <key> <description> <command...>: holds the key down until the
# command sees its effect, then lets it go.
# The menus act on a key's press, not on its being held: a press that lands
# while a menu cannot take it (a transition just starting) is not seen again
# however long the key is held, so a press without effect for a few seconds
# is released and made again.
smoke_press() {
  local key=$1 description=$2
  shift 2
  local looks=0
  smoke_watch_start
  xdotool keydown "$key"
  until smoke_watch_over; do
    smoke_alive || [ "$1" = smoke_program_ended ] || smoke_fail "the program ended while waiting for $description"
    if "$@"; then
      xdotool keyup "$key"
      echo "$smoke_name: $description after $(smoke_watch_spent)"
      return 0
    fi
    looks=$((looks + 1))
    if ((looks % 10 == 0)); then
      xdotool keyup "$key"
      smoke_run_slice
      xdotool keydown "$key"
    fi
    smoke_run_slice
  done
  xdotool keyup "$key"
  smoke_fail "timed out waiting for $description: $smoke_watch_reason"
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

# ---- The games' screens

# The list menus' rows, in the 640 x 480 interface space: the first row's
# top for a list of n items is (301 - step * n) / 2 + 122, but not above the
# title band's lower edge (at 118); a list whose last row would reach the
# help bar (at 408) closes up its rows to end above it.
smoke_use_title() {
  smoke_title=$1
  case "$smoke_title" in
    Kaltaro) smoke_row_step=60 smoke_row_height=45 ;;   # the 30-pixel font at 1.5
    Pellorin) smoke_row_step=70 smoke_row_height=60 ;;  # the 60-pixel font
    *) smoke_fail "unknown title $smoke_title" ;;
  esac
}

# The distance between two rows of a list of n items, in whole pixels.
smoke_row_spacing() {
  local n=$1 top=$2
  awk -v n="$n" -v top="$top" -v step="$smoke_row_step" -v h="$smoke_row_height" \
    'BEGIN { s = step; if (n > 1 && (408 - top - h) / (n - 1) < s) s = (408 - top - h) / (n - 1); printf "%d", s }'
}

# The selected row of a list of n items on a screenshot, or -1. The first
# title draws the selected item in red among white ones: the one row with
# many red pixels. The second draws it in white among grey ones (and its
# background has white peaks): the one row without grey pixels.
smoke_selected_row() {
  local image=$1 n=$2
  local top=$(((301 - smoke_row_step * n) / 2 + 122)) predicate step
  ((top >= 118)) || top=118
  step=$(smoke_row_spacing "$n" "$top")
  if [ "$smoke_title" = Kaltaro ]; then
    predicate="(r>0.75 && g<0.3 && b<0.3) ? 1 : 0"
  else
    predicate="(abs(r-0.5)<0.03 && abs(g-0.5)<0.03 && abs(b-0.5)<0.03) ? 1 : 0"
  fi
  # One pass: the colour's pixels as 1, each row's band averaged to one
  # pixel of a 1 x n image, read back as counts.
  local format="" i
  for ((i = 0; i < n; i++)); do format+="%[fx:int(p{0,$i}.r*170*$step+0.5)] "; done
  local counts
  read -r -a counts < <(convert "$image" -crop "170x$((step * n))+25+$top" +repage \
    -fx "$predicate" -scale "1x$n!" -format "$format" info:)
  local found=-1 marked
  for ((i = 0; i < n; i++)); do
    if [ "$smoke_title" = Kaltaro ]; then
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

smoke_is_logo() {
  smoke_shot logo
  read -r r g b < <(smoke_pixel logo 320 240)
  read -r cr cg cb < <(smoke_pixel logo 8 8)
  # The bright emblem in the middle on a dark blue ground.
  [ "$r" -gt 180 ] && [ "$g" -gt 180 ] && [ "$b" -gt 180 ] && [ "$cb" -gt "$cr" ] && [ "$cr" -lt 60 ]
}

# The menu background's night sky in the corner, and list row $2 of $1
# selected, on a screen that no longer moves (cheap looks first).
smoke_is_list() {
  local n=$1 row=$2
  smoke_shot now || return 1
  read -r r g b < <(smoke_pixel now 20 20)
  [ "$b" -gt "$r" ] && [ "$b" -gt 30 ] || return 1
  [ "$(smoke_selected_row "$(smoke_path now)" "$n")" -eq "$row" ] || return 1
  smoke_unchanged now
}
