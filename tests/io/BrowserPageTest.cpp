// The file:// address of a page the game ships: only for an existing regular
// file by its absolute path, with every byte that could end or bend the
// address (spaces, '#', '%', '?', quotes, non-ASCII) percent-encoded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/Browser.h"
#include "tests/io/TempDir.h"

namespace bt {
namespace {

TEST(BrowserPage, AnExistingFileGetsAnEncodedFileAddressAndNothingElseGetsOne) {
  testio::TempDir dir;
  const std::string folder = dir / "my games#1 100%";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string page = folder + "/p\xC3\xA4ge?'x'.html";
  std::ofstream(page) << "<p>hi</p>";
  const std::string url = Browser::FileURL(page);
  EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_NE(url.find("/my%20games%231%20100%25/p%C3%A4ge%3F%27x%27.html"), std::string::npos) << url;
  EXPECT_EQ(url.find(' '), std::string::npos);

  std::vector<std::string> opened;
  Browser::SetOpener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  EXPECT_TRUE(Browser::OpenPage(page));
  // A folder, a missing file and a relative path are refused before the opener.
  for (const std::string& bad : {folder, folder + "/missing.html", std::string("support/index.html")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Browser::FileURL(bad), "");
    EXPECT_FALSE(Browser::OpenPage(bad));
  }
  Browser::SetOpener({});
  EXPECT_EQ(opened, std::vector<std::string>{url});
}

}  // namespace
}  // namespace bt
