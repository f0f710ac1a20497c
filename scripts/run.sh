#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window.
# With no display it runs a short headless demo instead and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -x build/brambleton ]; then
  echo "First build of the game: about 3 minutes on two cores (later builds take seconds)."
fi
# Only what playing needs; scripts/test.sh builds the tests and benchmarks.
TARGETS="brambleton" scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/brambleton "$@"
fi
echo "No display found: running a short headless demo (build/brambleton --headless --frames 600)."
exec build/brambleton --headless --frames 600 --report build/demo-report.json "$@"
