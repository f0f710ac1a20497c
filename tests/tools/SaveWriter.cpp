// save_writer: writes the save record again and again the way the game does
// (SaveManager::SaveFileToDisk into the settings store), raising slot A's
// coins by one each time and printing each count once it is stored. The kill
// test SIGKILLs it at random moments and checks what a restart reads.
//
//   save_writer DATA_DIR [WRITES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "game/meta/Cosmetics.h"
#include "game/save/SaveManager.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: save_writer DATA_DIR [WRITES]\n");
    return 2;
  }
  bt::Paths::SetDataDir(argv[1]);
  bt::Settings::SetFile(std::string(argv[1]) + "/settings.json");
  long writes = argc > 2 ? std::atol(argv[2]) : 1000000;
  bt::SaveManager::InitSave("");
  for (long i = 0; i < writes; ++i) {
    bt::SaveManager::GetCurrentSave().coins += 1;
    if (!bt::SaveManager::SaveFileToDisk()) {
      std::fprintf(stderr, "save_writer: a write failed\n");
      return 1;
    }
    std::printf("%d\n", bt::SaveManager::GetCurrentSave().coins);
    std::fflush(stdout);
  }
  return 0;
}
