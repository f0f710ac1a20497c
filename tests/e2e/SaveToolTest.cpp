// brambleton-save run as a player or support would: print reproduces the
// game's own text, import checks before it replaces (and keeps a backup),
// show describes a played slot, export gives the stored text back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/RunBinary.h"

namespace bt {
namespace {

using testing::BuiltProgram;
using testing::ReadWholeFile;
using testing::RunProgram;

const std::string kGolden = std::string(BRAMBLETON_SOURCE_DIR) + "/tests/fixtures/save_golden.json";

// Each test gets an empty temporary folder of its own, so no store or backup carries over from one
// test to the next. Run adds nothing to its arguments: a command that touches the store has to
// name the folder with --data-dir.
class SaveTool : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::MakeTempDir("savetool"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  testing::RunResult Run(std::vector<std::string> args) { return RunProgram(BuiltProgram("brambleton-save"), args); }
  std::string dir;
};

TEST_F(SaveTool, PrintWritesTheGoldenTextBackByteForByte) {
  auto r = Run({"print", kGolden});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, ReadWholeFile(kGolden));
}

TEST_F(SaveTool, BadFilesAreNamedWithTheirPlaceAndChangeNothing) {
  // A good import first gives the store a record to lose; without it the untouched check below
  // would have no saved record to compare.
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  const std::string before = ReadWholeFile(dir + "/settings.json");
  struct Case {
    const char* what;
    std::string text;
    std::string place;
  };
  std::string golden = ReadWholeFile(kGolden);
  // In the second case the search text "savedBears":[ is 14 characters long, so adding 14 lands on
  // the first array element. Four characters there give way to a quoted "yes", and the error must
  // point at index 0. The other two cases break the JSON itself, so a line is expected as the
  // place.
  const Case cases[] = {
      {"cut short", golden.substr(0, golden.size() / 2), "line 1"},
      {"a bear that is a word", std::string(golden).replace(golden.find("\"savedBears\":[") + 14, 4, "\"yes\""),
       "saveA.savedBears[0]"},
      {"not JSON at all", "hello", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/bad.json";
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the tool opens the file. Truncating drops the previous case's text.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    for (const char* command : {"import", "print"}) {
      auto r = Run({command, file, "--data-dir", dir});
      EXPECT_EQ(r.status, 1) << command << ": " << r.output;
      EXPECT_NE(r.output.find(file), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(c.place), std::string::npos) << r.output;
    }
    EXPECT_EQ(ReadWholeFile(dir + "/settings.json"), before) << "the store is untouched";
  }
  // Status 1 stands for a file that cannot be used, status 2 for a command the tool does not know.
  auto missing = Run({"print", dir + "/none.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Run({"frobnicate"}).status, 2);
}

TEST_F(SaveTool, ImportKeepsTheRecordItReplacesAndShowDescribesIt) {
  ASSERT_EQ(Run({"import", kGolden, "--data-dir", dir}).status, 0);
  auto show = Run({"show", "--data-dir", dir});
  ASSERT_EQ(show.status, 0) << show.output;
  // Each text is looked for anywhere in the output, so extra lines or a changed order do not fail
  // the test.
  for (const char* line : {"play time 1h 15m 21s", "Slot A: 7/24 bears freed, 345 coins", "level 1: 4 freed, best coins 120, coin door open",
                           "#0 01:13.12", "cosmetics owned: 6", "equipped: head 7 皇冠, body 17 领结, skin 43 彩虹熊, companion -",
                           "Slot B: empty", "Slot C: 24/24 bears freed, 9999 coins, final boss beaten"})
    EXPECT_NE(show.output.find(line), std::string::npos) << line << "\n" << show.output;

  // A second import keeps the first record as the backup; export gives the
  // stored text back.
  const std::string other = dir + "/other.json";
  std::string text = ReadWholeFile(kGolden);
  // The text "coins":345 is 11 characters, and its replacement is as long, so the two records
  // differ in a single digit.
  text.replace(text.find("\"coins\":345"), 11, "\"coins\":346");
  std::ofstream(other, std::ios::binary) << text;
  auto r = Run({"import", other, "--data-dir", dir});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("data.json.before-import"), std::string::npos);
  ASSERT_EQ(Run({"export", dir + "/out.json", "--data-dir", dir}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir + "/out.json"), text);
  // The record sits in settings.json as a JSON string, so its quotes are stored with a backslash,
  // and the C++ literal escapes both. The new record says 346 here, so finding 345 shows that the
  // old one was kept.
  EXPECT_NE(ReadWholeFile(dir + "/settings.json").find("\\\"coins\\\":345"), std::string::npos) << "the backup holds the old record";
}

}  // namespace
}  // namespace bt
