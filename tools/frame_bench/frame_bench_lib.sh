# The frame benchmark's pieces that read figures (the peer's counter lines,
# a process's peak memory) and pick a display: sourced by frame_bench.sh and
# by its test (tests/tools/frame_bench_lib_test.sh).
# Counter lines: <monotonic seconds> <process CPU seconds> <draw calls> <triangles>.

# The monotonic clock's seconds, the clock the counter's lines and
# frame_bench's figures are in.
now() { python3 -c 'import time; print("%.6f" % time.monotonic())'; }
lines_from() { awk -v from="$2" '$1 >= from' "$1" | wc -l; }
# Waits until the log has n lines at or after a time, or the program ends,
# or a minute passes.
wait_lines() {
  local log=$1 from=$2 n=$3 pid=$4 waited=0
  while [ "$(lines_from "$log" "$from")" -lt "$n" ] && kill -0 "$pid" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}
# Waits until the log has a line `seconds` after its first line at or after
# a time, or the program ends, or a minute passes.
wait_seconds() {
  local log=$1 from=$2 seconds=$3 pid=$4 waited=0
  while ! awk -v from="$from" -v s="$seconds" '$1 >= from { if (!w) w = $1; if ($1 - w >= s) found = 1 }
      END { exit !found }' "$log" && kill -0 "$pid" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}
# Figures of `frames` frames from the first counter line at or after a time,
# uncapped.
window() {
  awk -v from="$2" -v frames="$3" '$1 >= from && n <= frames {
      if (!n) { w = $1; c = $2; d = $3; t = $4 } n++; lw = $1; lc = $2; ld = $3; lt = $4 }
    END { f = n - 1; if (f < 1) { print "null"; exit }
      printf "{\"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, \"fps_uncapped\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
        f, lw - w, lc - c, (lc - c) * 1000 / f, f / (lw - w), (ld - d) / f, (lt - t) / f }' "$1"
}
# Figures of the frames at a cap over `seconds` from the first counter line
# at or after a time: per frame and per second of play.
window_capped() {  # log from seconds cap
  awk -v from="$2" -v s="$3" -v cap="$4" '$1 >= from && (!n || $1 - w <= s) {
      if (!n) { w = $1; c = $2; d = $3; t = $4 } n++; lw = $1; lc = $2; ld = $3; lt = $4 }
    END { f = n - 1; if (f < 1 || lw <= w) { print "null"; exit }
      printf "{\"cap_fps\": %d, \"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, \"cpu_s_per_s\": %.4f, \"fps\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
        cap, f, lw - w, lc - c, (lc - c) * 1000 / f, (lc - c) / (lw - w), f / (lw - w), (ld - d) / f, (lt - t) / f }' "$1"
}
# A process's peak resident memory in kB (VmHWM), 0 when unknown.
peak_resident_kb() { awk '$1 == "VmHWM:" && $3 == "kB" { kb = $2 } END { print kb + 0 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The peer's course load, "<ms> <CPU ms>", from counter lines between two
# times: from the request to its first frame of the race. Its load is the
# pause after the request that spends the most CPU (the longest pause can be
# a stall from the machine's other work); the frame that ends it shows only
# the race's panels on a plain background, and the next one is the first to
# draw the course, so the load runs to the end of that next frame.
peer_load() {
  awk -v from="$2" -v to="$3" '$1 >= from && $1 < to { t[++n] = $1; c[n] = $2 }
    END { for (i = 2; i <= n; ++i) if (!most || c[i] - c[i - 1] > c[most] - c[most - 1]) most = i
          if (!most) { print "0 0"; exit }
          end = most < n ? most + 1 : most
          printf "%.0f %.0f\n", (t[end] - t[most - 1]) * 1000, (c[end] - c[most - 1]) * 1000 }' "$1"
}

# Starts Xvfb with a screen of a size on a display number of the range that
# no other server holds (neither its lock file nor its socket exists), and
# another number when the server does not come up; sets DISPLAY and xvfb_pid.
start_display() {  # size
  local low=${displays%-*} high=${displays#*-} n try
  for try in $(seq 20); do
    n=$((low + RANDOM % (high - low + 1)))
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      server_up "$n" && break
      kill -0 $xvfb_pid 2>/dev/null || break
      sleep 0.1
    done
    if server_up "$n"; then
      export DISPLAY=:$n
      return 0
    fi
    kill $xvfb_pid 2>/dev/null
    wait $xvfb_pid 2>/dev/null
    xvfb_pid=
  done
  echo "frame_bench: no free display in $displays" >&2
  exit 1
}
# Whether our Xvfb holds display n: it runs, the lock file names it and the
# socket exists.
server_up() {
  kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$1" ] &&
    [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$xvfb_pid" ]
}
