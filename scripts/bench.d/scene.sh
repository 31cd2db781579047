#!/usr/bin/env bash
# Scene painters: median time of one frame (all three painters, connected, astronaut at rest)
# at 1280x720 and 1920x1080, and of each element alone, on one core.
set -euo pipefail
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target scene_bench >/dev/null
QT_QPA_PLATFORM=offscreen taskset -c 0 "$build/bench/scene_bench" 300 2>/dev/null
