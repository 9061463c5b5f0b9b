#!/usr/bin/env bash
# The frame benchmark's readings of a counter log and of a process
# (tools/frame_bench/frame_bench_lib.sh), on logs written here.
set -u
. "$(dirname "$0")/../../tools/frame_bench/frame_bench_lib.sh"
failures=0
expect() {  # what actual expected
  if [ "$2" != "$3" ]; then
    printf 'FAILED %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# 3 s at 60 frames a second from 100 s: 5 ms of CPU, 10 draw calls and 100
# triangles a frame.
awk 'BEGIN { for (i = 0; i <= 180; ++i) printf "%.6f %.6f %d %d\n", 100 + i / 60, 2 + i * 0.005, i * 10, i * 100 }' >"$log"
expect "a second at a cap, per frame and per second" "$(window_capped "$log" 100.49 1 60)" \
  '{"cap_fps": 60, "frames": 60, "wall_s": 1.000, "cpu_s": 0.300, "cpu_ms_per_frame": 5.000, "cpu_s_per_s": 0.3000, "fps": 60.0, "draw_calls_per_frame": 10.0, "triangles_per_frame": 100}'
expect "frames uncapped" "$(window "$log" 100.49 60)" \
  '{"frames": 60, "wall_s": 1.000, "cpu_s": 0.300, "cpu_ms_per_frame": 5.000, "fps_uncapped": 60.0, "draw_calls_per_frame": 10.0, "triangles_per_frame": 100}'
expect "no frames after the time" "$(window_capped "$log" 200 1 60)" null
expect "no frames uncapped after the time" "$(window "$log" 200 60)" null

# wait_seconds returns once the log covers the span, or once the program is
# gone, whichever is first.
wait_seconds "$log" 100.49 1 $$
expect "a covered span is not waited for" "$?" 0
later=$(mktemp)
head -n 61 "$log" >"$later"
(sleep 0.5; echo "102.600000 3.0 0 0" >>"$later") &
wait_seconds "$later" 100.49 2 $$
expect "a span the log does not cover yet is waited for" "$(tail -n 1 "$later")" "102.600000 3.0 0 0"
wait
rm -f "$later"
sleep 0.01 &
gone=$!
wait $gone
SECONDS=0
wait_seconds "$log" 102 5 $gone
expect "an ended program is not waited for" "$((SECONDS < 5))" 1

# A load: frames every 1/60 s, then a pause of 0.5 s that spends 0.4 s of
# CPU, a frame of panels only, and the first frame of the course; a stall of
# 0.8 s that spends almost nothing comes before it.
awk 'function frame(dt, dc) { t += dt; c += dc; printf "%.6f %.6f 0 0\n", t, c }
  BEGIN { t = 10; c = 1
    for (i = 0; i < 10; ++i) frame(1 / 60, 0.005)
    frame(0.8, 0.01)
    for (i = 0; i < 5; ++i) frame(1 / 60, 0.005)
    frame(0.5, 0.4)
    frame(0.02, 0.01)
    for (i = 0; i < 10; ++i) frame(1 / 60, 0.005) }' >"$log"
expect "the load is the pause that spent the most CPU, to the frame after it" "$(peer_load "$log" 10 20)" "520 410"

expect "this shell has a peak resident memory" "$(($(peak_resident_kb $$) > 0))" 1
expect "a process that is gone has none" "$(peak_resident_kb $gone)" 0

[ $failures = 0 ] && echo "frame_bench_lib: all passed"
exit $((failures > 0))
