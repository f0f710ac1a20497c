#!/usr/bin/env bash
# Kills the game's save path with SIGKILL at random moments, ROUNDS times
# (default 500), and checks after each restart that the record reads back as
# the old or the new one, never damaged, never lost.
#   scripts/kill-test.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0; fi
rounds=${1:-500}
case "$rounds" in ''|*[!0-9]*) echo "kill-test.sh: ROUNDS must be a whole number" >&2; exit 2 ;; esac
TARGETS="save_writer tests_e2e" scripts/build.sh
KILL_ROUNDS=$rounds BRAMBLETON_BIN="$PWD/build" build/tests/tests_e2e --gtest_filter='KillTest.*'
