#!/usr/bin/env bash
# CI stage: the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, build/asan). Any report fails the test that triggered it.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

velto_ccache
cmake --preset asan "${launcher[@]}" >/dev/null
cmake --build --preset asan
ctest --preset asan -j2
