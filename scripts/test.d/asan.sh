#!/usr/bin/env bash
# CI stage: the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, build/asan). Any report fails the test that triggered it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

# CI builds in a fresh clone: relative paths let ccache reuse what an earlier run compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset asan "${launcher[@]}" >/dev/null
cmake --build --preset asan
ctest --preset asan -j2
