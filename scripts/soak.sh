#!/usr/bin/env bash
# Soak run: plays for MINUTES of wall-clock time under the sanitizer build
# (scripts/test.sh --sanitize builds it) with random input bursts (moves,
# jumps, attacks, pauses, menu presses that may change scene), in runs of
# 20,000 frames with a new seed each, and reports frames, resets, coins and
# the live heap at the start and the end of each run. The arcade with its
# autopilot when it exists, else the playground.
#   scripts/soak.sh MINUTES [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0; fi
minutes=${1:-30}
case "$minutes" in ''|*[!0-9]*) echo "soak.sh: MINUTES must be a whole number" >&2; exit 2 ;; esac
build=${2:-build-asan}
if [ ! -x "$build/brambleton" ]; then
  echo "soak.sh: no $build/brambleton; build it with scripts/test.sh --sanitize (or pass build)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scene=playground
extra=()
if [ -f assets/scenes/arcade.json ]; then scene=arcade; extra=(--autopilot); fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
frames_per_run=20000
end=$(( $(date +%s) + minutes * 60 ))
run=0 total_frames=0 worst_growth=0 failures=0
printf "%-4s %-10s %8s %7s %6s %14s %14s\n" run scene frames resets coins heap_start heap_end
while [ "$(date +%s)" -lt "$end" ]; do
  run=$((run + 1))
  # Random bursts: every 1-3 s a move or a jump or an attack; every 15-40 s a
  # pause with a few menu presses (which may restart, leave or resume).
  awk -v seed="$run" -v secs=$((frames_per_run / 60)) 'BEGIN {
    srand(seed); t = 0.5; n = 0; printf "{\"events\": [";
    while (t < secs) {
      r = rand();
      if (r < 0.08) {
        ev[n++] = sprintf("{\"t\": %.2f, \"key\": \"escape\", \"down\": true}", t);
        ev[n++] = sprintf("{\"t\": %.2f, \"key\": \"escape\", \"down\": false}", t + 0.1);
        m = 1 + int(rand() * 3);
        for (i = 0; i < m; i++) {
          k = (rand() < 0.5) ? "down" : "up";
          if (rand() < 0.3) k = "return";
          tt = t + 0.3 + i * 0.3;
          ev[n++] = sprintf("{\"t\": %.2f, \"key\": \"%s\", \"down\": true}", tt, k);
          ev[n++] = sprintf("{\"t\": %.2f, \"key\": \"%s\", \"down\": false}", tt + 0.1, k);
        }
        t += 0.4 + m * 0.3;
      } else if (r < 0.5) {
        ax = (rand() < 0.5) ? "Horizontal" : "Vertical";
        ev[n++] = sprintf("{\"t\": %.2f, \"axis\": \"%s\", \"value\": %.2f}", t, ax, rand() * 2 - 1);
      } else {
        b = (rand() < 0.7) ? "Jump" : "Attack";
        ev[n++] = sprintf("{\"t\": %.2f, \"button\": \"%s\", \"down\": true}", t, b);
        ev[n++] = sprintf("{\"t\": %.2f, \"button\": \"%s\", \"down\": false}", t + 0.15, b);
      }
      t += 1 + rand() * 2;
    }
    for (i = 0; i < n; i++) printf "%s%s", (i ? ", " : ""), ev[i];
    printf "]}\n";
  }' > "$work/input.json"
  if ! "$build/brambleton" --headless --scene "$scene" "${extra[@]}" --seed "$run" --frames "$frames_per_run" \
      --input "$work/input.json" --data-dir "$work/data" --report "$work/r.json" >"$work/log" 2>&1; then
    failures=$((failures + 1))
    echo "run $run failed:"; tail -20 "$work/log"
    continue
  fi
  read -r s f rs c h0 h1 < <(sed -n 's/.*"\(scene\|frames\|resets\|coin_count\|heap_live_bytes_start\|heap_live_bytes_end\)": *"\{0,1\}\([^",]*\)"\{0,1\},\{0,1\}$/\1 \2/p' "$work/r.json" |
    awk '{v[$1]=$2} END {print v["scene"], v["frames"], (v["resets"]==""?0:v["resets"]), (v["coin_count"]==""?0:v["coin_count"]), v["heap_live_bytes_start"], v["heap_live_bytes_end"]}')
  printf "%-4s %-10s %8s %7s %6s %14s %14s\n" "$run" "$s" "$f" "$rs" "$c" "$h0" "$h1"
  total_frames=$((total_frames + f))
  growth=$((h1 - h0))
  [ "$growth" -gt "$worst_growth" ] && worst_growth=$growth
done
echo "soak: $run runs, $total_frames frames, $failures failed; the largest heap growth within a run: $worst_growth bytes"
[ "$failures" -eq 0 ]
