#!/usr/bin/env bash
# The Windows program itself: packs the zip (scripts/package-windows, Qt for mingw from
# scripts/windows-qt), builds the Windows fake core, and runs velto.exe from the unpacked zip under
# wine on a virtual X display against the demo server on 127.0.0.1 (tests/e2e/windows_app.py): first
# frame, link, connect, proxy values in the throw-away prefix's registry, a killed core, a killed
# velto.exe, recovery at the next start. Saves docs/img/velto-windows.png. Every step is bounded in
# time; the wine server is stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
start=$SECONDS

zip="$(timeout 1800 scripts/package-windows)"
timeout 600 cmake --build build/windows-mingw --parallel 2 --target fake_core velto_probe
# The loopback subscription server and the orb's place come from the Linux demo's tools.
timeout 900 cmake --build build/default --parallel 2 --target velto-demo-server velto-demo-layout
built=$SECONDS

timeout 600 python3 tests/e2e/windows_app.py "$zip" build/windows-mingw/tests/fakes/fake_core.exe build/windows-mingw/tests/e2e/velto_probe.exe \
  build/default/tools/velto-demo-server build/default/tools/velto-demo-layout docs/img/velto-windows.png
echo "windows app stage: package and build $((built - start)) s, run $((SECONDS - built)) s;" \
  "zip $(stat -c %s "$zip") bytes"
