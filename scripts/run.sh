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
# No display: a minute of headless play instead. Without arguments that is the
# arcade played by its autopilot; with arguments (say --scene playground) the
# game runs them headless, and the summary names the scene that ran.
report=build/demo-report.json
if [ $# -eq 0 ]; then
  set -- --scene arcade --autopilot
  echo "No display found: a headless demo instead, the arcade played by its autopilot for a minute"
  echo "(build/brambleton --headless --scene arcade --autopilot --frames 3600)."
else
  echo "No display found: running headless for a minute (build/brambleton --headless --frames 3600 $*)."
fi
build/brambleton --headless --frames 3600 --report "$report" "$@"
field() { grep -o "\"$1\": [0-9]*" "$report" | head -1 | grep -o '[0-9]*$' || echo 0; }
scene=$(grep -o '"scene": "[^"]*"' "$report" | head -1 | sed 's/.*: "//; s/"$//')
summary="scene $scene: $(field frames) frames, $(field coin_count) coins"
if [ "$scene" = arcade ]; then
  autopilot=""
  case " $* " in *" --autopilot "*) autopilot=" (played by the autopilot)" ;; esac
  summary="$summary, $(field arcade_best_parts) parts built at best, $(field resets) falls$autopilot"
fi
echo "$summary; report in $report"
