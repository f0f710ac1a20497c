#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window.
# With no display it runs a short headless demo instead and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -x build/brambleton ]; then
  echo "First build of the game: about 4 minutes on two cores (later builds take seconds)."
fi
# Only what playing needs; scripts/test.sh builds the tests and benchmarks.
TARGETS="brambleton brambleton-save" scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/brambleton "$@"
fi
echo "No display found: a headless demo instead, the arcade played by its autopilot for a minute"
echo "(build/brambleton --headless --scene arcade --autopilot --frames 3600)."
build/brambleton --headless --scene arcade --autopilot --frames 3600 --report build/demo-report.json "$@"
report=build/demo-report.json
field() { grep -o "\"$1\": [0-9]*" "$report" | head -1 | grep -o '[0-9]*$' || echo 0; }
echo "scene arcade: $(field frames) frames, $(field coin_count) coins, $(field arcade_best_parts) parts built at best," \
  "$(field resets) falls; report in $report"
