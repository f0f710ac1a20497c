#!/usr/bin/env bash
# Coverage-guided fuzzing of one input reader with clang's libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh TARGET SECONDS [RUNS]   at most SECONDS, and at most RUNS
#                                           executions when given
#   scripts/fuzz.sh --list                  the targets
#
# Builds into build-fuzz/ (clang, about 10 minutes the first time on two
# cores), starts from the target's seeds (shipped assets and
# tests/fuzz/corpus/TARGET/), keeps what grows coverage in
# build-fuzz/corpus/TARGET/, and writes any crashing input to
# build-fuzz/crashes/TARGET/. A crash found this way becomes a fixed bug and a
# file in tests/fuzz/corpus/TARGET/, which the normal test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS="scene prefab replay settings record language picture sound mesh clip controller material physic_material mixer_snapshot achievements news_text"
if [ "${1:-}" = "--list" ]; then echo "$TARGETS"; exit 0; fi
usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then usage; exit 0; fi
if [ $# -lt 2 ]; then usage >&2; exit 2; fi
target=$1
seconds=$2
runs=${3:-0}
case " $TARGETS " in *" $target "*) ;; *) echo "fuzz.sh: no target named '$target' (try --list)" >&2; exit 2 ;; esac
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac
case "$runs" in ''|*[!0-9]*) echo "fuzz.sh: RUNS must be a whole number" >&2; exit 2 ;; esac

scripts/install-deps.sh clang libclang-rt-14-dev
BUILD=build-fuzz
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLETON_LIBFUZZER=ON \
    -DBRAMBLETON_TESTS=OFF -DBRAMBLETON_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "fuzz_$target"

corpus="$BUILD/corpus/$target"
crashes="$BUILD/crashes/$target"
# Git keeps no empty folder: a target whose seeds all come from the assets
# has none in a fresh clone.
mkdir -p "$corpus" "$crashes" tests/fuzz/corpus/"$target"
seeds=(tests/fuzz/corpus/"$target")
case $target in
  scene) seeds+=(assets/scenes tests/fixtures) ;;
  prefab) seeds+=(assets/prefabs) ;;
  language) seeds+=(assets/Languages) ;;
  picture) seeds+=(assets/textures) ;;
  sound) seeds+=(assets/sounds) ;;
  mesh) seeds+=(assets/meshes) ;;
  clip | controller) seeds+=(assets/animations) ;;
  material) seeds+=(assets/materials) ;;
  physic_material) seeds+=(assets/physics_materials) ;;
esac
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
"$BUILD/fuzz/fuzz_$target" -max_total_time="$seconds" -runs="$([ "$runs" -gt 0 ] && echo "$runs" || echo -1)" \
  -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}"
