#pragma once
// Fuzz targets over every input the game reads from outside: scene and
// prefab files, the input replay, the settings store, the save record, the
// language files, and every kind of asset a loader is registered for
// (pictures, sounds, meshes, animation clips and controllers, materials,
// physic materials, mixer snapshots). Each takes one input and must neither
// crash, hang nor leak, whatever the bytes.
//
// The same targets run two ways: built with clang's libFuzzer
// (scripts/fuzz.sh, coverage-guided, one program per target), and in the
// normal test run, where every seed and every input a fuzzer found (the
// corpus under tests/fuzz/corpus/) is replayed through them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bt::fuzz {

// True if the input was accepted (read without a complaint).
using TargetFn = bool (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  TargetFn run;
  // Where its seeds are: folders under the assets (files ending in `ext`).
  std::vector<std::string> seedDirs;
  std::string ext;
  // The asset kind whose registered loader's reader this target drives
  // (Assets::LoaderKinds()), or empty.
  std::string assetKind;
};

const std::vector<Target>& Targets();
const Target* FindTarget(const std::string& name);
// Sets up a quiet headless engine once per process.
void InitOnce();

}  // namespace bt::fuzz
