#!/usr/bin/env bash
# Serves the browser build (build-web/, made by scripts/web-build.sh) on
# 127.0.0.1 and prints the address to open.  scripts/web-serve.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${WEB_BUILD_DIR:-build-web}
if [ ! -f "$DIR/brambleton.wasm" ] || [ ! -f "$DIR/index.html" ]; then
  echo "web-serve: no browser build in $DIR/; run scripts/web-build.sh first" >&2
  exit 1
fi
exec python3 web/serve.py "$DIR" "${1:-8080}"
