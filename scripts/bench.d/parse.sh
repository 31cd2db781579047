#!/usr/bin/env bash
# Link parser and configuration builder: bench_parse on a 20,000-link mixed body, then velto-sub
# on a Base64 body of 13,500 VLESS links, process start included.
set -euo pipefail
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target bench_parse velto-sub >/dev/null

bench="$build/bench/bench_parse"
tool="$build/tools/velto-sub"
taskset -c 0 "$bench"

body="$(mktemp)"
trap 'rm -f "$body"' EXIT
"$bench" --write-body "$body" --vless 13500
count="$("$tool" parse "$body" | grep -o '"type":"vless"' | wc -l)"
if [[ "$count" != 13500 ]]; then
  echo "velto-sub parsed $count of 13500 links" >&2
  exit 1
fi
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs 30 "taskset -c 0 $tool parse $body" "taskset -c 0 $tool config $body"
else
  for command in parse config; do
    echo "velto-sub $command (bash time, 5 runs):"
    for _ in 1 2 3 4 5; do ( time taskset -c 0 "$tool" "$command" "$body" >/dev/null ) 2>&1 | grep real; done
  done
fi
