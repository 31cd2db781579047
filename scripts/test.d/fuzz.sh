#!/usr/bin/env bash
# CI stage: every fuzz target for FUZZ_SECONDS (default 60) from its seed corpus. About 8 minutes
# with the clang build of the readers.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$root/scripts/fuzz" "${FUZZ_SECONDS:-60}"
