#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest.
# Tests that need a display run under Xvfb, which this script starts.
#
#   scripts/test.sh [CTEST ARGS]      Release build in build/
#   scripts/test.sh --sanitize [...]  clang build with AddressSanitizer, UBSan
#                                     (float-cast-overflow too) and leak checks
#                                     in build-asan/ (about 4 GB of disk; the
#                                     first build about 30 CPU-minutes: 15 to 20 on two cores)
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
if [ $sanitize -eq 1 ]; then
  scripts/install-deps.sh clang libclang-rt-14-dev
  export BUILD_DIR=build-asan
  if [ ! -f build-asan/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLETON_SANITIZE=ON \
      -DBRAMBLETON_BENCH=OFF >/dev/null
  fi
  scripts/build.sh
  # System libraries leak a little once at start (libdbus under the game
  # controller subsystem, fontconfig, Mesa): those are listed, ours are not.
  export ASAN_OPTIONS="detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Sanitized frames are several times larger: the fuzz tests' 512-deep JSON
  # needs more than the usual 8 MB of stack.
  ulimit -s 65536 2>/dev/null || ulimit -s unlimited 2>/dev/null || true
else
  scripts/install-deps.sh
  scripts/build.sh
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi
export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
XVFB_PID=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi
trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  echo "No Xvfb available: tests that need a display will be skipped."
fi
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 "$@"
