#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and benchmarks need.
# Idempotent: only missing packages are installed; sudo is used only when not root.
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config git ccache desktop-file-utils appstream file man-db
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libegl1 libgl-dev libegl-dev libgles-dev
  libsdl2-dev libepoxy-dev libpng-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core
  libbullet-dev
  libopenal-dev libogg-dev libvorbis-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev libsqlite3-dev
  nlohmann-json3-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
# Extra packages asked for by the caller (for example the content tools).
PKGS+=("$@")

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  exit 0
fi
cmd="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if ! command -v sudo >/dev/null 2>&1; then
  echo "Installing packages needs root and sudo is not installed; run this, then try again:" >&2
  echo "  su -c '$cmd'" >&2
  exit 1
fi
# One password prompt for both steps. A user whose sudo is refused gets the
# same line for an administrator as a system without sudo.
if ! sudo -v; then
  echo "sudo refused: ask an administrator to run this, then try again:" >&2
  echo "  su -c '$cmd'" >&2
  exit 1
fi
sudo sh -c "$cmd"
