#!/usr/bin/env bash
# The frame benchmark: both programs (tools/frame_bench/frame_bench) and the
# peer racer, Extreme Tux Racer, measured the same way on one display at
# 640x480, each run RUNS times; prints one JSON object with every run, the
# medians and the ratios of ours to the peer's.
#   bash tools/frame_bench/frame_bench.sh [build folder, build/] [runs, 3]
# DISPLAY names the display (an X server of 640x480, e.g. `Xvfb :17 -screen 0
# 640x480x24`); without one the script starts its own Xvfb. The peer is
# installed with apt-get when missing (as root) and left out when it cannot be.
#
# The peer's frames are counted by libframe_counter.so, preloaded into it; it
# is driven with xdotool: its player screen, its main menu (measured), its
# practice course picker and the first course (Bunny Hill), raced with the
# accelerate key held (measured after its 4 s start).
set -u
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
bench=$build/tools/frame_bench/frame_bench
counter=$build/tools/frame_bench/libframe_counter.so
work=$(mktemp -d /tmp/frame_bench.XXXXXX)
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:$((90 + RANDOM % 400))
  Xvfb "$DISPLAY" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# ---- Ours ----
for title in kaltaro pellorin; do
  for run in $(seq "$runs"); do
    "$bench" "$build/data" "$title" >>"$work/ours_$title.json" 2>>"$work/ours.log" ||
      echo "frame_bench: $title run $run failed" >&2
  done
done

# ---- The peer ----
peer=/usr/games/etr
if [ ! -x "$peer" ] && [ "$(id -u)" = 0 ]; then
  apt-get install -y extremetuxracer >/dev/null 2>&1
fi
key() { xdotool key "$1"; sleep 0.6; }
# Figures of the counter's lines between two times (monotonic seconds).
window() {
  awk -v from="$2" -v to="$3" '$1 >= from && $1 <= to {
      if (!n) { w = $1; c = $2; d = $3; t = $4 } n++; lw = $1; lc = $2; ld = $3; lt = $4 }
    END { f = n - 1; if (f < 1) { print "null"; exit }
      printf "{\"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, \"fps_uncapped\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
        f, lw - w, lc - c, (lc - c) * 1000 / f, f / (lw - w), (ld - d) / f, (lt - t) / f }' "$1"
}
# The monotonic clock's seconds, the clock the counter's lines are in.
now() { python3 -c 'import time; print("%.6f" % time.monotonic())'; }
if [ -x "$peer" ] && [ -f "$counter" ]; then
  for run in $(seq "$runs"); do
    log=$work/peer_$run.log
    home=$work/peer_home
    mkdir -p "$home/.etr"
    started=$(now)
    FRAME_COUNTER_HOME=$home FRAME_COUNTER_LOG=$log LD_PRELOAD=$counter "$peer" >/dev/null 2>&1 &
    pid=$!
    until [ -s "$log" ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
    first=$(awk '{ print $1; exit }' "$log")
    sleep 5
    key Down; key Down; key Return      # the player screen's Enter: the main menu
    sleep 2
    menu_from=$(now); sleep 6; menu_to=$(now)
    key Down; key Return                # Practice: the course picker
    sleep 2
    xdotool key Return                  # Race! on the first course
    race_asked=$(now)
    xdotool keydown Up
    sleep 5
    race_from=$(now); sleep 12; race_to=$(now)
    xdotool keyup Up
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    # The load: the longest pause between two frames after the race was asked for.
    load=$(awk -v from="$race_asked" '$1 >= from { if (p && $1 - p > g) g = $1 - p; p = $1 } END { printf "%.0f", g * 1000 }' "$log")
    printf '{"program": "peer", "startup_first_frame_ms": %.0f, "course_load_ms": %s, "menu": %s, "race": %s}\n' \
      "$(awk -v a="$started" -v b="$first" 'BEGIN { print (b - a) * 1000 }')" "$load" \
      "$(window "$log" "$menu_from" "$menu_to")" "$(window "$log" "$race_from" "$race_to")" >>"$work/peer.json"
  done
fi

# ---- Medians and ratios ----
python3 - "$work" <<'EOF'
import json, os, statistics, sys
work = sys.argv[1]
def load(name):
    path = os.path.join(work, name)
    return [json.loads(line) for line in open(path)] if os.path.exists(path) else []
runs = {"kaltaro": load("ours_kaltaro.json"), "pellorin": load("ours_pellorin.json"), "peer": load("peer.json")}
def median(items, phase, key):
    values = [r[phase][key] for r in items if r.get(phase)]
    return round(statistics.median(values), 3) if values else None
def top(items, key):
    values = [r[key] for r in items if r.get(key) is not None]
    return round(statistics.median(values), 1) if values else None
keys = ["cpu_ms_per_frame", "fps_uncapped", "draw_calls_per_frame", "triangles_per_frame"]
medians = {}
for name, items in runs.items():
    m = {phase: {k: median(items, phase, k) for k in keys} for phase in ("menu", "race")}
    for k in ("startup_first_frame_ms", "startup_main_menu_ms", "course_load_ms"):
        m[k] = top(items, k)
    medians[name] = m
ratios = {}
peer = medians["peer"]
for name in ("kaltaro", "pellorin"):
    ratios[name] = {}
    for phase in ("menu", "race"):
        ours, theirs = medians[name][phase]["cpu_ms_per_frame"], peer[phase]["cpu_ms_per_frame"]
        ratios[name][phase + "_cpu_per_frame"] = round(ours / theirs, 3) if ours and theirs else None
print(json.dumps({"runs": runs, "medians": medians, "ratios_to_peer": ratios}, indent=1))
EOF
