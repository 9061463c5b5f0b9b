#!/usr/bin/env bash
# The frame benchmark: both programs (tools/frame_bench/frame_bench) and the
# peer racer, Extreme Tux Racer, measured on equal terms at 640x480 and at
# 1024x768, in PAIRS interleaved pairs per size; prints one JSON object with
# every run, the medians, and each pair's ratio of ours to the peer's with
# the median and spread of those ratios.
#   bash tools/frame_bench/frame_bench.sh [build folder, build/] [pairs, 4]
# Environment (each optional):
#   FRAME_BENCH_SIZES   the sizes measured, "640x480 1024x768"
#   FRAME_BENCH_CORES   the cores every run is pinned to (taskset), "4-7"
#   FRAME_BENCH_TITLES  our titles measured, "kaltaro pellorin"
#   MENU_FRAMES, MOVING_FRAMES, RACE_FRAMES  frames measured in each phase,
#                       300, 300 and 500
#   FRAME_BENCH_SHOTS   a folder for screenshots of the peer's measured
#                       phases (to see that they are the ones meant)
#   FRAME_BENCH_SHADER_CACHE  "warm" (the default) or "cold": Mesa's on-disk
#                       shader cache, which its software rasteriser uses for
#                       the code it generates (a first frame that finds its
#                       shaders there costs a fraction of one that compiles
#                       them). Both programs use one cache folder of this
#                       run's own; warm: at each size one run of each program,
#                       not counted, fills it before the pairs, as a player's
#                       earlier runs would; cold: both run without it.
# Each size gets its own Xvfb screen of exactly that size; the peer takes its
# window size from the screen (its automatic resolution), ours from its
# settings file. The peer is installed with apt-get when missing (as root)
# and left out when it cannot be.
#
# Equal terms:
#   - the audio sink: ours runs SDL's dummy audio driver; the peer's OpenAL
#     the null output (ALSOFT_DRIVERS=null). Without it the peer finds no
#     sound card, and every sound call of every frame fails and prints an
#     error, which costs it more than its drawing;
#   - the same cores, display, rasteriser and frame counts; both uncapped;
#   - CPU is user + system of the whole process, every thread;
#   - start-up is timed from the launch by this script for both; ours is
#     also given less its start-up screens' fixed hold (the logos, their
#     fades, the start screen: frame_bench.cpp says what is set aside), which
#     the peer does not have, beside the totals;
#   - a pair is one run of each, in alternating order.
# The peer's frames are counted by libframe_counter.so, preloaded into it; it
# is driven with xdotool: its player screen, its main menu (measured), its
# practice course picker and the first course (Bunny Hill), raced with the
# accelerate key held (measured after its 5 s start).
set -u
build=$(cd "${1:-build}" && pwd)
pairs=${2:-4}
sizes=${FRAME_BENCH_SIZES:-640x480 1024x768}
cores=${FRAME_BENCH_CORES:-4-7}
titles=${FRAME_BENCH_TITLES:-kaltaro pellorin}
shader_cache=${FRAME_BENCH_SHADER_CACHE:-warm}
menu_frames=${MENU_FRAMES:-300}
moving_frames=${MOVING_FRAMES:-300}
race_frames=${RACE_FRAMES:-500}
bench=$build/tools/frame_bench/frame_bench
counter=$build/tools/frame_bench/libframe_counter.so
work=$(mktemp -d /tmp/frame_bench.XXXXXX)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
case $shader_cache in
  warm) export MESA_SHADER_CACHE_DIR=$work/shader_cache; unset MESA_SHADER_CACHE_DISABLE ;;
  cold) export MESA_SHADER_CACHE_DISABLE=true ;;
  *) echo "frame_bench: FRAME_BENCH_SHADER_CACHE is warm or cold" >&2; exit 2 ;;
esac

peer=/usr/games/etr
if [ ! -x "$peer" ] && [ "$(id -u)" = 0 ]; then
  apt-get install -y extremetuxracer >/dev/null 2>&1
fi
have_peer=0
[ -x "$peer" ] && [ -f "$counter" ] && have_peer=1
[ $have_peer = 1 ] || echo "frame_bench: the peer is left out (no $peer or no $counter)" >&2

# The monotonic clock's seconds, the clock the counter's lines and
# frame_bench's figures are in.
now() { python3 -c 'import time; print("%.6f" % time.monotonic())'; }
key() { xdotool key "$1"; sleep 0.6; }
shot() {  # name
  [ -n "${FRAME_BENCH_SHOTS:-}" ] && mkdir -p "$FRAME_BENCH_SHOTS" && import -window root "$FRAME_BENCH_SHOTS/$1.png"
}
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
# Figures of `frames` frames from the first counter line at or after a time.
window() {
  awk -v from="$2" -v frames="$3" '$1 >= from && n <= frames {
      if (!n) { w = $1; c = $2; d = $3; t = $4 } n++; lw = $1; lc = $2; ld = $3; lt = $4 }
    END { f = n - 1; if (f < 1) { print "null"; exit }
      printf "{\"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, \"fps_uncapped\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
        f, lw - w, lc - c, (lc - c) * 1000 / f, f / (lw - w), (ld - d) / f, (lt - t) / f }' "$1"
}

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

run_ours() {  # size pair title (pair 0: not counted)
  local out=$work/ours_$3_$1.json
  [ "$2" = 0 ] && out=$work/warm.json
  FRAME_BENCH_LAUNCHED=$(now) taskset -c "$cores" "$bench" "$build/data" "$3" --size "$1" \
    --menu-frames "$menu_frames" --moving-frames "$moving_frames" --race-frames "$race_frames" >>"$out" 2>>"$work/ours.log" ||
    echo "frame_bench: $3 at $1, pair $2 failed" >&2
}

run_peer() {  # size pair (pair 0: not counted)
  local log=$work/peer_$1_$2.log home=$work/peer_home_$1_$2 out=$work/peer_$1.json
  [ "$2" = 0 ] && out=$work/warm.json
  mkdir -p "$home/.etr"
  local started pid first menu_from race_asked race_from
  started=$(now)
  ALSOFT_DRIVERS=null FRAME_COUNTER_HOME=$home FRAME_COUNTER_LOG=$log LD_PRELOAD=$counter \
    taskset -c "$cores" "$peer" >/dev/null 2>&1 &
  pid=$!
  until [ -s "$log" ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
  sleep 5
  local menu_ready=$(now)
  key Down; key Down; key Return      # the player screen's Enter: the main menu
  sleep 2
  menu_from=$(now)
  wait_lines "$log" "$menu_from" $((menu_frames + 1)) $pid
  shot "peer_menu_$1_$2"
  key Down; key Return                # Practice: the course picker
  sleep 2
  # The time is taken before the key is sent: the peer starts its load as
  # soon as the key arrives, and a load begun before the time taken would
  # not be counted (the clock's own start-up takes longer than that).
  race_asked=$(now)
  xdotool key Return                  # Race! on the first course
  xdotool keydown Up
  sleep 5
  race_from=$(now)
  wait_lines "$log" "$race_from" $((race_frames + 1)) $pid
  shot "peer_race_$1_$2"
  xdotool keyup Up
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  # Start-up: the first frame (its splash screen), and its first menu (the
  # player screen): the frame after the longest pause before it was driven.
  # The CPU figure: the process CPU time at that first menu frame.
  local first ready ready_cpu load load_cpu
  first=$(awk -v a="$started" '{ printf "%.0f", ($1 - a) * 1000; exit }' "$log")
  ready=$(awk -v a="$started" -v to="$menu_ready" '$1 <= to { if (p && $1 - p > g) { g = $1 - p; at = $1 } p = $1 }
    END { printf "%.0f", (at - a) * 1000 }' "$log")
  ready_cpu=$(awk -v to="$menu_ready" '$1 <= to { if (p && $1 - p > g) { g = $1 - p; c = $2 } p = $1 }
    END { printf "%.0f", c * 1000 }' "$log")
  read -r load load_cpu < <(peer_load "$log" "$race_asked" "$race_from")
  # The peer holds no start-up screen of its own: less the hold is its total.
  printf '{"program": "peer", "size": "%s", "startup_first_frame_ms": %s, "startup_main_menu_ms": %s, "startup_main_menu_cpu_ms": %s, "startup_less_hold_ms": %s, "startup_less_hold_cpu_ms": %s, "course_load_ms": %s, "course_load_cpu_ms": %s, "menu": %s, "race": %s}\n' \
    "$1" "$first" "$ready" "$ready_cpu" "$ready" "$ready_cpu" "$load" "$load_cpu" "$(window "$log" "$menu_from" "$menu_frames")" \
    "$(window "$log" "$race_from" "$race_frames")" >>"$out"
}

for size in $sizes; do
  export DISPLAY=:$((90 + RANDOM % 400))
  Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  if [ "$shader_cache" = warm ]; then
    for title in $titles; do SDL_AUDIODRIVER=dummy run_ours "$size" 0 "$title"; done
    [ $have_peer = 1 ] && run_peer "$size" 0
  fi
  for pair in $(seq "$pairs"); do
    if [ $((pair % 2)) = 1 ]; then
      for title in $titles; do SDL_AUDIODRIVER=dummy run_ours "$size" "$pair" "$title"; done
      [ $have_peer = 1 ] && run_peer "$size" "$pair"
    else
      [ $have_peer = 1 ] && run_peer "$size" "$pair"
      for title in $titles; do SDL_AUDIODRIVER=dummy run_ours "$size" "$pair" "$title"; done
    fi
  done
  kill $xvfb_pid 2>/dev/null
  wait $xvfb_pid 2>/dev/null
  xvfb_pid=
done

# ---- Medians, and each pair's ratios with their median and spread ----
python3 - "$work" "$sizes" "$titles" <<'EOF'
import json, os, statistics, sys
work, sizes, titles = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
def load(name):
    path = os.path.join(work, name)
    return [json.loads(line) for line in open(path)] if os.path.exists(path) else []
def phase_value(run, key):
    phase, _, figure = key.partition(".")
    if figure:
        return (run.get(phase) or {}).get(figure)
    return run.get(key)
def med(values):
    values = [v for v in values if v is not None]
    return round(statistics.median(values), 3) if values else None
keys = ["menu.cpu_ms_per_frame", "menu_moving.cpu_ms_per_frame", "race.cpu_ms_per_frame", "menu.fps_uncapped", "race.fps_uncapped",
        "menu.draw_calls_per_frame", "race.draw_calls_per_frame", "menu.triangles_per_frame",
        "race.triangles_per_frame", "startup_first_frame_ms", "startup_main_menu_ms", "startup_main_menu_cpu_ms",
        "startup_less_hold_ms", "startup_less_hold_cpu_ms", "hold.wall_ms", "hold.cpu_ms", "hold.set_aside_ms",
        "hold.set_aside_cpu_ms", "course_load_ms", "course_load_cpu_ms"]
ratio_keys = ["menu.cpu_ms_per_frame", "menu_moving.cpu_ms_per_frame", "race.cpu_ms_per_frame", "startup_first_frame_ms",
              "startup_main_menu_ms", "startup_main_menu_cpu_ms", "startup_less_hold_ms", "startup_less_hold_cpu_ms",
              "course_load_ms", "course_load_cpu_ms"]
result = {"runs": {}, "medians": {}, "ratios_to_peer": {}}
for size in sizes:
    runs = {t: load("ours_%s_%s.json" % (t, size)) for t in titles}
    runs["peer"] = load("peer_%s.json" % size)
    result["runs"][size] = runs
    result["medians"][size] = {name: {k: med([phase_value(r, k) for r in items]) for k in keys}
                               for name, items in runs.items()}
    ratios = {}
    for t in titles:
        ratios[t] = {}
        for k in ratio_keys:
            # The peer draws every menu frame whole, still or not: its one
            # menu figure stands beside both of ours.
            peer_key = "menu.cpu_ms_per_frame" if k == "menu_moving.cpu_ms_per_frame" else k
            pairs = [(phase_value(o, k), phase_value(p, peer_key)) for o, p in zip(runs[t], runs["peer"])]
            each = [round(o / p, 3) for o, p in pairs if o is not None and p]
            ratios[t][k] = {"median": med(each), "min": min(each) if each else None,
                            "max": max(each) if each else None, "pairs": each}
    result["ratios_to_peer"][size] = ratios
print(json.dumps(result, indent=1))
EOF
