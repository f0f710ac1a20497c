// The game's save path killed at random moments: after each SIGKILL, a
// restart reads the record as the last one stored or the one being written,
// never damaged, never lost. KILL_ROUNDS sets the number of rounds
// (scripts/kill-test.sh runs many more).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/io/Settings.h"
#include "game/save/SaveManager.h"
#include "tests/support/RunBinary.h"

namespace bt::testing {
namespace {

struct Killed {
  int lastPrinted = 0;  // the last count the writer said it had stored
  bool killed = false;
};

// Starts the program, lets it run for `ms` milliseconds, then SIGKILLs it.
Killed RunAndKill(const std::string& program, const std::vector<std::string>& args, int ms) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  usleep((useconds_t)ms * 1000);
  Killed k;
  k.killed = kill(pid, SIGKILL) == 0;
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  close(out[0]);
  // The last whole line: a number cut off mid-print does not count.
  size_t end = text.rfind('\n');
  if (end != std::string::npos) {
    size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    k.lastPrinted = std::atoi(text.substr(start, end - start).c_str());
  }
  return k;
}

TEST(KillTest, ARecordWrittenWhenTheGameIsKilledIsTheOldOrTheNewOne) {
  const char* env = std::getenv("KILL_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 30;
  const std::string program = BuiltProgram("tests/save_writer");
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  const std::string dir = MakeTempDir("kill");
  std::mt19937 rng(7);
  int previous = 0;  // what the last restart read
  int killedMidWay = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Killed k = RunAndKill(program, {dir}, 5 + (int)(rng() % 60));
    ASSERT_TRUE(k.killed);
    // Read as the save tool's show does: a store opened here for writing
    // would hold the folder's lock, and the next writer would be refused.
    Settings::SetFile(dir + "/settings.json");
    Settings::SetReadOnly(true);
    Settings::Source src = Settings::Load();
    if (previous == 0 && k.lastPrinted == 0 && src == Settings::Source::Fresh) continue;  // killed before a write
    ASSERT_TRUE(src == Settings::Source::Main || src == Settings::Source::Backup) << (int)src;
    ASSERT_TRUE(Settings::HasKey("data.json"));
    bool complete = false;
    SaveFile f = SaveManager::ReadRecord(Settings::GetString("data.json"), &complete);
    ASSERT_TRUE(complete);
    int coins = f.saveA.coins;
    // Each run starts from what is stored and adds one per write: the store
    // holds the last count printed, or the one written just before the kill.
    const int floor = std::max(previous, k.lastPrinted);
    EXPECT_GE(coins, floor);
    EXPECT_LE(coins, floor + 1);
    killedMidWay += coins == floor + 1;
    previous = coins;
  }
  Settings::ResetForTests();
  std::filesystem::remove_all(dir);
  std::printf("  %d rounds, %d kills landed between a write and its report\n", rounds, killedMidWay);
}

// An import killed at any moment leaves the old record or the new one in the
// store, and the replaced one, if it is gone from the store, in the backup.
TEST(KillTest, AnImportKilledAtAnyMomentLosesNeitherRecord) {
  const char* env = std::getenv("KILL_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 30;
  const std::string tool = BuiltProgram("brambleton-save");
  const std::string dir = MakeTempDir("killimport");
  const std::string golden = ReadWholeFile(std::string(BRAMBLETON_SOURCE_DIR) + "/tests/fixtures/save_golden.json");
  auto recordWithCoins = [&](int coins) {
    std::string t = golden;
    t.replace(t.find("\"coins\":345"), 11, "\"coins\":" + std::to_string(coins));
    const std::string file = dir + "/in" + std::to_string(coins) + ".json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << t;
    return file;
  };
  ASSERT_EQ(RunProgram(tool, {"import", recordWithCoins(1000), "--data-dir", dir + "/data"}).status, 0);
  auto coinsOf = [](const std::string& text) {
    SaveFile f;
    return FromJson(text, f) ? f.saveA.coins : -1;
  };
  std::mt19937 rng(11);
  int stored = 1000;
  int landed = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int incoming = 1000 + round;
    Killed k = RunAndKill(tool, {"import", recordWithCoins(incoming), "--data-dir", dir + "/data"}, (int)(rng() % 40));
    Settings::SetFile(dir + "/data/settings.json");
    Settings::SetReadOnly(true);
    Settings::Source src = Settings::Load();
    ASSERT_TRUE(src == Settings::Source::Main || src == Settings::Source::Backup) << (int)src;
    const int now = coinsOf(Settings::GetString("data.json"));
    ASSERT_TRUE(now == stored || now == incoming) << now;
    if (now == incoming) {
      ++landed;
      EXPECT_EQ(coinsOf(ReadWholeFile(dir + "/data/data.json.before-import")), stored) << "the replaced record is kept";
    }
    stored = now;
  }
  Settings::ResetForTests();
  std::filesystem::remove_all(dir);
  std::printf("  %d rounds, %d imports completed before the kill\n", rounds, landed);
}

}  // namespace
}  // namespace bt::testing
