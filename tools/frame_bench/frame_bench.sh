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
#   FRAME_BENCH_DISPLAYS  the range the Xvfb display numbers are drawn from,
#                       "90-489"; a number whose lock file or socket exists
#                       is passed over
#   MENU_SECONDS, MOVING_SECONDS  seconds of each menu phase at the
#                       program's own cap, 5 and 5
#   RACE_FRAMES         race frames measured uncapped, 500
#   CAPPED_RACE_SECONDS seconds of race measured at the program's own cap, 8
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
#   - the same cores, display and rasteriser;
#   - the race both uncapped (ours told so by frame_bench; the peer by its
#     options file, `framerate` 0), and beside it each at its own default
#     cap (ours: the frame rate the game holds itself to; the peer's: its
#     default 60), as are the menus: per frame and per second of play;
#   - CPU is user + system of the whole process, every thread;
#   - start-up is timed from the launch by this script for both, with our
#     start-up screens' fixed hold (the logos, their fades, the start screen)
#     and less it (frame_bench.cpp says what is set aside), which the peer
#     does not have;
#   - a course load runs from the key press that picks the course on the
#     course menu to the first frame of the race, both driven through their
#     real menus by key presses;
#   - peak resident memory (VmHWM) at the end of a race;
#   - a pair is one run of ours and two of the peer's (at its cap, and
#     uncapped), in alternating order.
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
displays=${FRAME_BENCH_DISPLAYS:-90-489}
menu_seconds=${MENU_SECONDS:-5}
moving_seconds=${MOVING_SECONDS:-5}
race_frames=${RACE_FRAMES:-500}
capped_race_seconds=${CAPPED_RACE_SECONDS:-8}
# The peer's default cap, which its options file holds unless told.
peer_cap=60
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

. "$(dirname "$0")/frame_bench_lib.sh"
key() { xdotool key "$1"; sleep 0.6; }
shot() {  # name
  [ -n "${FRAME_BENCH_SHOTS:-}" ] && mkdir -p "$FRAME_BENCH_SHOTS" && import -window root "$FRAME_BENCH_SHOTS/$1.png"
}

run_ours() {  # size pair title (pair 0: not counted)
  local out=$work/ours_$3_$1.json
  [ "$2" = 0 ] && out=$work/warm.json
  FRAME_BENCH_LAUNCHED=$(now) taskset -c "$cores" "$bench" "$build/data" "$3" --size "$1" \
    --menu-seconds "$menu_seconds" --moving-seconds "$moving_seconds" --race-frames "$race_frames" \
    --capped-race-seconds "$capped_race_seconds" >>"$out" 2>>"$work/ours.log" ||
    echo "frame_bench: $3 at $1, pair $2 failed" >&2
}

# The peer's options file as it writes it with its defaults, but for the
# frame rate: 0, uncapped.
write_uncapped_options() {  # home
  local option
  for option in "fullscreen 1" "res_type 0" "detail_level 3" "language en_GB" "sound_volume 90" \
    "music_volume 20" "framerate 0" "forward_clip_distance 75" "backward_clip_distance 20" "fov 60" \
    "bpp_mode 0" "tree_detail_distance 20" "tux_sphere_divisions 10" "tux_shadow_sphere_div 3" \
    "course_detail_level 75" "use_papercut_font 1" "ice_cursor 1" "full_skybox 0" "menu_music start_1" \
    "credits_music credits_1" "config_music options_1" "use_quad_scale 0"; do
    printf '  [%s] %s\n' "${option% *}" "${option#* }"
  done >"$1/.etr/options.txt"
}

# One run of the peer, at its default cap (no options file: its defaults) or
# uncapped: one JSON line of its figures, written to a file.
run_peer_once() {  # size pair capped|uncapped out
  local mode=$3 log=$work/peer_$1_$2_$3.log home=$work/peer_home_$1_$2_$3
  rm -rf "$home" "$log"
  mkdir -p "$home/.etr"
  [ "$mode" = uncapped ] && write_uncapped_options "$home"
  local started pid menu_from race_asked race_from menu=null race peak cap=0
  [ "$mode" = capped ] && cap=$peer_cap
  started=$(now)
  ALSOFT_DRIVERS=null FRAME_COUNTER_HOME=$home FRAME_COUNTER_LOG=$log LD_PRELOAD=$counter \
    taskset -c "$cores" "$peer" >/dev/null 2>&1 &
  pid=$!
  until [ -s "$log" ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
  sleep 5
  local menu_ready=$(now)
  key Down; key Down; key Return      # the player screen's Enter: the main menu
  sleep 2
  if [ "$mode" = capped ]; then
    menu_from=$(now)
    wait_seconds "$log" "$menu_from" "$menu_seconds" $pid
    shot "peer_menu_$1_$2"
    menu=$(window_capped "$log" "$menu_from" "$menu_seconds" $cap)
  fi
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
  if [ "$mode" = capped ]; then
    wait_seconds "$log" "$race_from" "$capped_race_seconds" $pid
    race=$(window_capped "$log" "$race_from" "$capped_race_seconds" $cap)
  else
    wait_lines "$log" "$race_from" $((race_frames + 1)) $pid
    race=$(window "$log" "$race_from" "$race_frames")
  fi
  shot "peer_race_$1_$2_$3"
  xdotool keyup Up
  peak=$(peak_resident_kb $pid)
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
  printf '{"program": "peer", "size": "%s", "cap_fps": %s, "startup_first_frame_ms": %s, "startup_main_menu_ms": %s, "startup_main_menu_cpu_ms": %s, "startup_less_hold_ms": %s, "startup_less_hold_cpu_ms": %s, "course_load_ms": %s, "course_load_cpu_ms": %s, "peak_resident_kb": %s, "menu": %s, "race": %s}\n' \
    "$1" "$cap" "$first" "$ready" "$ready_cpu" "$ready" "$ready_cpu" "$load" "$load_cpu" "$peak" "$menu" "$race" >"$4"
}

# A pair's runs of the peer: one at its default cap and one uncapped, in
# turn first by the pair's number. Its record is the capped run's, with the
# uncapped run's race as `race` and its own as `race_capped`; the uncapped
# run's start-up, load and memory are kept beside (`uncapped_run`).
run_peer() {  # size pair (pair 0: not counted)
  local out=$work/peer_$1.json capped=$work/peer_capped.json uncapped=$work/peer_uncapped.json
  [ "$2" = 0 ] && out=$work/warm.json
  if [ $(($2 % 2)) = 1 ]; then
    run_peer_once "$1" "$2" capped "$capped"
    run_peer_once "$1" "$2" uncapped "$uncapped"
  else
    run_peer_once "$1" "$2" uncapped "$uncapped"
    run_peer_once "$1" "$2" capped "$capped"
  fi
  python3 -c '
import json, sys
capped, uncapped = (json.load(open(path)) for path in sys.argv[1:3])
run = dict(capped, race_capped=capped["race"], race=uncapped["race"])
run["uncapped_run"] = {k: v for k, v in uncapped.items() if k not in ("program", "size", "menu", "race")}
print(json.dumps(run))' "$capped" "$uncapped" >>"$out"
}

for size in $sizes; do
  start_display "$size"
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
keys = ["menu.cpu_ms_per_frame", "menu.cpu_s_per_s", "menu_moving.cpu_ms_per_frame", "menu_moving.cpu_s_per_s",
        "race.cpu_ms_per_frame", "race.fps_uncapped", "race_capped.cpu_ms_per_frame", "race_capped.cpu_s_per_s",
        "race_capped.fps", "menu.draw_calls_per_frame", "race.draw_calls_per_frame", "menu.triangles_per_frame",
        "race.triangles_per_frame", "startup_first_frame_ms", "startup_main_menu_ms", "startup_main_menu_cpu_ms",
        "startup_less_hold_ms", "startup_less_hold_cpu_ms", "hold.wall_ms", "hold.cpu_ms", "hold.set_aside_ms",
        "hold.set_aside_cpu_ms", "course_load_ms", "course_load_cpu_ms", "race_opening_fade_ms",
        "race_opening_fade_cpu_ms", "peak_resident_kb"]
ratio_keys = ["race.cpu_ms_per_frame", "race_capped.cpu_ms_per_frame", "race_capped.cpu_s_per_s", "menu.cpu_s_per_s",
              "menu_moving.cpu_s_per_s", "startup_first_frame_ms", "startup_main_menu_ms", "startup_main_menu_cpu_ms",
              "startup_less_hold_ms", "startup_less_hold_cpu_ms", "course_load_ms", "course_load_cpu_ms",
              "peak_resident_kb"]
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
            # menu figure at its cap stands beside both of ours at ours.
            peer_key = "menu.cpu_s_per_s" if k == "menu_moving.cpu_s_per_s" else k
            pairs = [(phase_value(o, k), phase_value(p, peer_key)) for o, p in zip(runs[t], runs["peer"])]
            each = [round(o / p, 3) for o, p in pairs if o is not None and p]
            ratios[t][k] = {"median": med(each), "min": min(each) if each else None,
                            "max": max(each) if each else None, "pairs": each}
    result["ratios_to_peer"][size] = ratios
print(json.dumps(result, indent=1))
EOF
