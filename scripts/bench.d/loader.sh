#!/usr/bin/env bash
# Subscription loader: one load of a body at the 64 MiB cap per shape, each in a fresh process
# pinned to one core (the serving child inherits the pin).
set -euo pipefail
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target bench_loader >/dev/null
for shape in short short-base64 long-names one-name; do
  taskset -c 0 "$build/bench/bench_loader" "$shape"
done
