/*
 * Checks which folders the game picks for its data, assets and pictures, and how it reads and
 * writes whole files, using real files in a temporary folder. The choices depend on process-wide
 * state: environment variables, which a scoped guard changes and puts back, and the data folder
 * override, which the tests that set it reset as their last step. A new test has to restore both
 * as well, or later tests would look in a folder that is gone.
 */
#include "engine/io/Paths.h"

#include "tests/io/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace bt {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class EnvVar {
 public:
  // A null `value` removes the variable. The old value is copied, since setenv may invalidate what
  // getenv returned; `name` is kept as a pointer and must outlive the object.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // A variable that was not set before is removed again, not left behind as an empty one.
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathsTest, DataDirChoice) {
  testio::TempDir tmp;
  struct Case {
    const char* name;
    std::string override_, xdg, home, expected;
  } cases[] = {
      {"override wins", tmp / "custom", tmp / "xdg", tmp / "home", tmp / "custom/"},
      {"override with slash", tmp / "custom2/", tmp / "xdg", tmp / "home", tmp / "custom2/"},
      {"xdg data home", "", tmp / "xdg", tmp / "home", tmp / "xdg/brambleton/"},
      {"relative xdg is ignored", "", "relative/dir", tmp / "home", tmp / "home/.local/share/brambleton/"},
      {"home fallback", "", "", tmp / "home", tmp / "home/.local/share/brambleton/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty table entry means that the variable is not set at all.
    EnvVar xdg("XDG_DATA_HOME", c.xdg.empty() ? nullptr : c.xdg.c_str());
    EnvVar home("HOME", c.home.c_str());
    Paths::SetDataDir(c.override_);
    EXPECT_EQ(Paths::DataDir(), c.expected);
    struct stat st;
    EXPECT_EQ(::stat(c.expected.c_str(), &st), 0) << "created on demand";
  }
  Paths::SetDataDir("");
}

TEST(PathsTest, OnlyRegularFilesWithinTheLimitAreRead) {
  testio::TempDir tmp;
  std::ofstream(tmp / "small", std::ios::binary) << "12345";
  // Opening a fifo that has no writer would normally block, so a reader that skips the file type
  // check would hang here.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    size_t limit;
    Paths::ReadStatus expected;
    const char* why;
  } cases[] = {
      {tmp / "small", 5, Paths::ReadStatus::Ok, ""},
      {tmp / "small", 4, Paths::ReadStatus::Unreadable, "larger than the limit of 4 bytes"},
      {tmp / "fifo", 100, Paths::ReadStatus::Unreadable, "not a regular file"},
      {"/dev/zero", 100, Paths::ReadStatus::Unreadable, "not a regular file"},
      {tmp.path(), 100, Paths::ReadStatus::Unreadable, "a folder"},
      {tmp / "none", 100, Paths::ReadStatus::Missing, ""},
      {tmp / "small/below", 100, Paths::ReadStatus::Missing, ""},
  };
  // The limit itself is allowed: 5 bytes pass with limit 5 and fail with 4. A path that goes below
  // a regular file counts as missing, not as unreadable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts with old text to show that a failed read clears it.
    std::string out = "old", why;
    EXPECT_EQ(Paths::ReadFileStatus(c.path, out, &why, c.limit), c.expected);
    EXPECT_EQ(out, c.expected == Paths::ReadStatus::Ok ? "12345" : "");
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  std::string out;
  EXPECT_FALSE(Paths::ReadFile(tmp / "fifo", out));
  EXPECT_FALSE(std::filesystem::exists(tmp / "never")) ;
  Paths::SetDataDir(tmp / "never");
  EXPECT_EQ(Paths::DataDir(false), tmp / "never/");
  EXPECT_FALSE(std::filesystem::exists(tmp / "never")) << "asked without creating";
  Paths::SetDataDir("");
}

TEST(PathsTest, AssetsDirFromEnvironmentOrSourceTree) {
  testio::TempDir tmp;
  {
    EnvVar env("BRAMBLETON_ASSETS", tmp.path().c_str());
    EXPECT_EQ(Paths::AssetsDir(), tmp.path());
  }
  {
    // A folder that does not exist is passed over for one that does.
    EnvVar env("BRAMBLETON_ASSETS", (tmp / "missing").c_str());
    EXPECT_EQ(Paths::AssetsDir(), std::string(BRAMBLETON_SOURCE_DIR) + "/assets/");
  }
}

TEST(PathsTest, PicturesDirAsksTheDesktopElseUsesDataDir) {
  testio::TempDir tmp;
  Paths::SetDataDir(tmp / "data");
  // A stand-in for xdg-user-dir that names a pictures folder.
  std::string bin = tmp / "bin";
  Paths::MakeDirs(bin);
  {
    // The block closes the file before it is run, so the script is complete and no longer open for
    // writing.
    std::ofstream(bin + "/xdg-user-dir") << "#!/bin/sh\n[ \"$1\" = PICTURES ] && echo '" << (tmp / "My Pictures")
                                         << "'\n";
  }
  ::chmod((bin + "/xdg-user-dir").c_str(), 0755);
  {
    EnvVar path("PATH", bin.c_str());
    EXPECT_EQ(Paths::PicturesDir(), tmp / "My Pictures/");
    // Nothing here made this folder, so PicturesDir must have created it.
    EXPECT_TRUE(Paths::Exists(tmp / "My Pictures"));
  }
  {
    EnvVar path("PATH", (tmp / "empty").c_str());  // no xdg-user-dir at all
    EXPECT_EQ(Paths::PicturesDir(), tmp / "data/");
  }
  Paths::SetDataDir("");
}

TEST(PathsTest, AtomicWriteReplacesAndKeepsBackup) {
  testio::TempDir tmp;
  std::string f = tmp / "file.txt", bak = tmp / "file.txt.bak", s;
  ASSERT_TRUE(Paths::WriteFileAtomic(f, "one", nullptr, bak));
  EXPECT_FALSE(Paths::Exists(bak)) << "nothing to back up yet";
  ASSERT_TRUE(Paths::WriteFileAtomic(f, "two", nullptr, bak));
  // The length is given because the text has a zero byte inside; without it the string would end
  // after "th".
  ASSERT_TRUE(Paths::WriteFileAtomic(f, std::string("th\0ree", 6), nullptr, bak));
  ASSERT_TRUE(Paths::ReadFile(f, s));
  EXPECT_EQ(s, std::string("th\0ree", 6));
  ASSERT_TRUE(Paths::ReadFile(bak, s));
  // The backup is one version deep: the third write replaced "one" with "two".
  EXPECT_EQ(s, "two");
  // Only the two files remain: no temp files left behind.
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(tmp.path())) n += (void(e), 1);
  EXPECT_EQ(n, 2);

  std::string err;
  EXPECT_FALSE(Paths::WriteFileAtomic(tmp / "no/such/folder/x", "x", &err));
  EXPECT_NE(err.find("no/such/folder/x"), std::string::npos) << err;
  EXPECT_FALSE(Paths::ReadFile(tmp / "missing", s));
  EXPECT_TRUE(s.empty());
}

}  // namespace
}  // namespace bt
