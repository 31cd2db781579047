#!/usr/bin/env bash
# The connect pipeline on a 15,000-link Base64 subscription: CPU time of each synchronous step,
# then a real controller connecting to it over loopback with a 16 ms timer on the same event loop
# (the longest interval between its ticks from the tap to `connected`).
set -euo pipefail
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target bench_connect >/dev/null

bench="$build/bench/bench_connect"
taskset -c 0 "$bench" pipeline --links 15000
for _ in 1 2 3; do taskset -c 0 "$bench" frames --links 15000; done
