#!/usr/bin/env bash
# Builds the browser version into build-web/: brambleton.html (the page),
# brambleton.js, brambleton.wasm and brambleton.data (the packed assets).
#
#   scripts/web-build.sh            install what is missing, build the
#                                   libraries once, then the game
#   scripts/web-build.sh --deps     only the libraries
#
# Everything comes from Debian: the emscripten package, and for the libraries
# emscripten cannot bring without downloading (SDL2, Bullet, Ogg and Vorbis,
# FreeType, libpng and zlib, libjpeg-turbo, pugixml, nlohmann-json, OpenAL
# Soft's extension headers) their
# Debian source packages, fetched with `apt-get source` and built with emcmake
# into a cache folder shared by every checkout:
#   ${BRAMBLETON_WEB_CACHE:-~/.cache/brambleton-web}/{src,build,prefix}
# A library is rebuilt only when its source version or its options change.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
CACHE=${BRAMBLETON_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brambleton-web}
PREFIX=$CACHE/prefix
BUILD_DIR=${WEB_BUILD_DIR:-build-web}
# emcc's JavaScript optimiser needs Debian's node modules (acorn), which a
# node from elsewhere on PATH does not look in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

scripts/install-deps.sh emscripten dpkg-dev chromium brotli python3-fonttools fonts-wqy-microhei

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# `apt-get source` needs deb-src lines for the mirror and suite the binary
# packages come from; add them once, beside the machine's own list.
ensure_deb_src() {
  if apt-get source --print-uris -qq zlib >/dev/null 2>&1 && [ -n "$(apt-get source --print-uris -qq zlib 2>/dev/null)" ]; then
    return
  fi
  local list=/etc/apt/sources.list.d/brambleton-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list.sources" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | as_root tee "$list.list" >/dev/null
  else
    echo "web-build: no apt source list found to add deb-src lines to" >&2
    exit 1
  fi
  echo "web-build: added deb-src lines ($list.*); updating the package lists"
  as_root apt-get update -qq
}

# The unpacked source folder of Debian source package $1 (fetched once).
source_dir() {
  local pkg=$1 ver dir
  ver=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ {print $2; exit}')
  if [ -z "$ver" ]; then
    echo "web-build: no source package '$pkg' (are deb-src lines set?)" >&2
    exit 1
  fi
  ver=${ver#*:}
  dir=$CACHE/src/$pkg-${ver%-*}
  if [ ! -d "$dir" ]; then
    mkdir -p "$CACHE/src/dl-$pkg"
    (cd "$CACHE/src/dl-$pkg" && apt-get source -qq --only-source "$pkg" >/dev/null 2>&1) || {
      echo "web-build: apt-get source $pkg failed" >&2
      exit 1
    }
    local got
    got=$(find "$CACHE/src/dl-$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$got" "$dir"
    rm -rf "$CACHE/src/dl-$pkg"
  fi
  echo "$dir"
}

# build_cmake PKG [SUBDIR] -- CMAKE ARGS: configures, builds and installs a
# static library into the prefix, unless the same version and options are in.
build_cmake() {
  local pkg=$1 sub=$2
  shift 3
  local src stamp want
  src=$(source_dir "$pkg")
  stamp=$PREFIX/stamps/$pkg
  want="$(basename "$src") $*"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return; fi
  echo "web-build: building $pkg ($(basename "$src"))"
  rm -rf "$CACHE/build/$pkg"
  emcmake cmake -S "$src/$sub" -B "$CACHE/build/$pkg" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "$@" >"$CACHE/build/$pkg.log" 2>&1 &&
    cmake --build "$CACHE/build/$pkg" -j "$JOBS" >>"$CACHE/build/$pkg.log" 2>&1 &&
    cmake --install "$CACHE/build/$pkg" >>"$CACHE/build/$pkg.log" 2>&1 || {
      echo "web-build: $pkg failed; the last lines of $CACHE/build/$pkg.log:" >&2
      tail -n 30 "$CACHE/build/$pkg.log" >&2
      exit 1
    }
  mkdir -p "$PREFIX/stamps"
  echo "$want" >"$stamp"
}

# Debian's zlib source drops the Windows files its CMake list names; the
# library is a handful of C files, compiled here directly.
build_zlib() {
  local src stamp want
  src=$(source_dir zlib)
  stamp=$PREFIX/stamps/zlib
  want="$(basename "$src")"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return; fi
  echo "web-build: building zlib ($(basename "$src"))"
  rm -rf "$CACHE/build/zlib"
  mkdir -p "$CACHE/build/zlib" "$PREFIX/lib" "$PREFIX/include"
  local f objs=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do
    emcc -O2 -DHAVE_UNISTD_H -c "$src/$f.c" -o "$CACHE/build/zlib/$f.o"
    objs+=("$CACHE/build/zlib/$f.o")
  done
  emar rcs "$PREFIX/lib/libz.a" "${objs[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$PREFIX/include/"
  mkdir -p "$PREFIX/stamps"
  echo "$want" >"$stamp"
}

build_deps() {
  ensure_deb_src
  mkdir -p "$CACHE/src" "$CACHE/build" "$PREFIX"
  build_zlib
  build_cmake libpng1.6 . -- -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
  build_cmake freetype . -- -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
  # CMake cannot read type sizes out of wasm objects: give them (wasm32).
  local sizes=() t
  for t in INT16:2 UINT16:2 U_INT16:2 INT32:4 UINT32:4 U_INT32:4 INT64:8 SHORT:2 INT:4 LONG:4 LONG_LONG:8; do
    sizes+=("-D${t%%:*}_SIZE=${t##*:}" "-DHAVE_${t%%:*}_SIZE=TRUE")
  done
  build_cmake libogg . -- -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF "${sizes[@]}"
  build_cmake libvorbis . -- -DOGG_INCLUDE_DIR="$PREFIX/include" -DOGG_LIBRARY="$PREFIX/lib/libogg.a"
  build_cmake libjpeg-turbo . -- -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON \
    -DWITH_JAVA=OFF -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE
  build_cmake pugixml . -- -DPUGIXML_BUILD_TESTS=OFF
  build_cmake nlohmann-json3 . -- -DJSON_BuildTests=OFF -DJSON_Install=ON
  build_cmake bullet . -- -DBUILD_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
  build_cmake libsdl2 . -- -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  # OpenAL itself is emscripten's (over Web Audio); the sound code also names
  # OpenAL Soft's extension headers, whose features it asks for at run time.
  if [ ! -f "$PREFIX/include/AL/alext.h" ]; then
    local al
    al=$(source_dir openal-soft)
    mkdir -p "$PREFIX/include/AL"
    cp "$al"/include/AL/*.h "$PREFIX/include/AL/"
  fi
}

# The text font: the desktop's default face (WenQuanYi Micro Hei, which has
# Latin and Han) cut down to the characters the game's texts use, so the
# download stays small. Remade when a text changes.
build_font() {
  local out=$BUILD_DIR/fonts/brambleton.ttf src=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  local chars=$BUILD_DIR/fonts/characters.txt
  mkdir -p "$BUILD_DIR/fonts"
  /usr/bin/python3 - "$chars" assets <<'PY'
import pathlib, sys
out, root = sys.argv[1], pathlib.Path(sys.argv[2])
seen = set(chr(c) for c in range(0x20, 0x7F)) | set(chr(c) for c in range(0xA0, 0x100))
seen |= set("\u2018\u2019\u201C\u201D\u2026\u2013\u2014\u00B7\u00D7\u2190\u2191\u2192\u2193\u2605\u2606\u3000")
for f in sorted(list(root.rglob("*.xml")) + list(root.rglob("*.json"))):
    seen |= set(f.read_text(encoding="utf-8", errors="ignore"))
text = "".join(sorted(c for c in seen if c.isprintable()))
old = pathlib.Path(out).read_text(encoding="utf-8") if pathlib.Path(out).exists() else None
if old != text:
    pathlib.Path(out).write_text(text, encoding="utf-8")
PY
  if [ ! -f "$out" ] || [ "$chars" -nt "$out" ]; then
    /usr/bin/python3 -m fontTools.subset "$src" --font-number=0 --text-file="$chars" --output-file="$out" --layout-features='*' \
      --no-hinting --desubroutinize
    echo "web-build: font subset $(du -k "$out" | cut -f1) KB ($(wc -m <"$chars") characters)"
  fi
}

build_deps
[ "${1:-}" = "--deps" ] && exit 0
build_font
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRAMBLETON_WEB_PREFIX="$PREFIX" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target brambleton
echo "web-build: done; scripts/web-serve.sh serves $BUILD_DIR/"
