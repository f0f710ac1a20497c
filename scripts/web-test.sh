#!/usr/bin/env bash
# Builds the browser version (scripts/web-build.sh) and runs its tests in
# headless Chromium (CTest label `web`): the title's picture, a tap and keys,
# settings kept between visits, blocked storage, no WebGL 2, a failed download.
# Not part of a plain scripts/test.sh run until build-web/ exists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web-build.sh
exec scripts/test.sh -L web "$@"
