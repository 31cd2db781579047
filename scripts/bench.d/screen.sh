#!/usr/bin/env bash
# The whole screen: start-up to the first frame of the main view (5 runs, on one core) and memory
# after 10 s idle with the scene animating. Goals: first frame within 400 ms, at most 80 MB.
set -euo pipefail
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target screen_bench >/dev/null
for run in 1 2 3 4 5; do
  QT_QPA_PLATFORM=offscreen taskset -c 0 "$build/bench/screen_bench" 1 2>/dev/null | head -1
done
QT_QPA_PLATFORM=offscreen taskset -c 0 "$build/bench/screen_bench" 10 2>/dev/null | tail -1
