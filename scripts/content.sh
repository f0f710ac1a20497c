#!/usr/bin/env bash
# Regenerates the game's sound effects (assets/sounds) and music
# (assets/music) from the recipes and song sheets beside the tools:
#   tools/soundmaker/recipes.json  ->  soundmaker -> WAV -> oggenc
#   tools/musicmaker/songs.json    ->  musicmaker -> MIDI -> FluidSynth -> loop cut -> oggenc
# Every step is deterministic (seeded generators, fixed Ogg stream serials),
# so the same inputs give the same bytes.
#
#   scripts/content.sh           rewrite the files under assets/
#   scripts/content.sh --check   regenerate into a temporary folder and
#                                compare byte for byte with assets/
#
# Only this script needs FluidSynth and the sound font; the game does not.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/content.sh [--check]" >&2; exit 2 ;;
esac

scripts/install-deps.sh fluidsynth fluid-soundfont-gm vorbis-tools libfluidsynth-dev

BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target soundmaker musicmaker >/dev/null

SF2=/usr/share/sounds/sf2/FluidR3_GM.sf2
RATE=32000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $check -eq 1 ]; then out="$work/out"; else out=assets; fi
mkdir -p "$out/sounds" "$out/music" "$work/sfx" "$work/mid"
if [ $check -eq 0 ]; then rm -f assets/sounds/*.ogg assets/music/*.ogg; fi

# Effects: mono 22.05 kHz.
"$BUILD_DIR/tools/soundmaker" tools/soundmaker/recipes.json "$work/sfx" >/dev/null
for wav in "$work"/sfx/*.wav; do
  name=$(basename "$wav" .wav)
  oggenc -Q --serial 1001 -q 3 -o "$out/sounds/$name.ogg" "$wav"
done

# Music: stereo 32 kHz loops.
"$BUILD_DIR/tools/musicmaker" midi tools/musicmaker/songs.json "$work/mid"
for mid in "$work"/mid/*.mid; do
  name=$(basename "$mid" .mid)
  fluidsynth -ni -q -F "$work/mid/$name.full.wav" -T wav -r $RATE -g 0.6 "$SF2" "$mid" >/dev/null 2>&1
  "$BUILD_DIR/tools/musicmaker" crop tools/musicmaker/songs.json "$name" "$work/mid/$name.full.wav" "$work/mid/$name.wav" >/dev/null
  oggenc -Q --serial 2001 -q 1 -o "$out/music/$name.ogg" "$work/mid/$name.wav"
done

if [ $check -eq 0 ]; then
  echo "content: $(ls assets/sounds/*.ogg | wc -l) sounds, $(ls assets/music/*.ogg | wc -l) music files, $(du -ch assets/sounds/*.ogg assets/music/*.ogg | tail -1 | cut -f1) in all"
  exit 0
fi

bad=0
for kind in sounds music; do
  for f in "$out/$kind"/*.ogg; do
    rel="$kind/$(basename "$f")"
    if [ ! -f "assets/$rel" ]; then echo "missing from assets: $rel"; bad=1
    elif ! cmp -s "$f" "assets/$rel"; then echo "differs: assets/$rel"; bad=1; fi
  done
  for f in assets/$kind/*.ogg; do
    [ -e "$f" ] || continue
    [ -f "$out/$kind/$(basename "$f")" ] || { echo "not made by the tools: $f"; bad=1; }
  done
done
if [ $bad -ne 0 ]; then
  echo "content check failed: run scripts/content.sh and commit the result" >&2
  exit 1
fi
echo "content check: every sound and music file matches its recipe"
