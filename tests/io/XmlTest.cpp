/*
 * Checks XmlDocument and its XmlElement handles by loading small texts and files and comparing
 * what comes back. A good load is read from Root() down through children, attributes, text and
 * positions. A failed load must return false, fill the error string and leave Root() empty, and
 * the malformed and missing input tests check all three. The last test puts the scene reader,
 * ReadJsonFile, through the same special files as LoadFile.
 */
#include "engine/io/Xml.h"

#include "tests/io/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "engine/core/SceneLoader.h"
#include <nlohmann/json.hpp>

namespace bt {
namespace {

// A language file as the game ships them.
const char* kLanguage = R"(<?xml version="1.0" encoding="utf-8"?>
<language>
  <text key="ui_save">Save</text>
  <text key="ui_empty">Empty &amp; new</text>
  <boss key="yeti">雪怪</boss>
  <text key="cage_help">Press attack//to open</text>
  <text key="spaced">  two  spaces  </text>
  <text key="cdata"><![CDATA[<b>&raw</b>]]> tail</text>
  <text key="empty"></text>
</language>
)";

TEST(XmlTest, ReadsElementsAttributesAndText) {
  XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.LoadString(kLanguage, "english", &error)) << error;
  XmlElement root = doc.Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.Name(), "language");
  auto items = root.Children();
  // Must stop the test on a mismatch: the loop below indexes want by the item count, so an eighth
  // item would read past its seven rows.
  ASSERT_EQ(items.size(), 7u);
  struct Want {
    const char* name;
    const char* key;
    const char* text;
  } want[] = {
      {"text", "ui_save", "Save"},
      {"text", "ui_empty", "Empty & new"},
      {"boss", "yeti", "雪怪"},
      {"text", "cage_help", "Press attack//to open"},
      {"text", "spaced", "  two  spaces  "},
      {"text", "cdata", "<b>&raw</b> tail"},
      {"text", "empty", ""},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].Name(), want[i].name);
    EXPECT_TRUE(items[i].HasAttribute("key"));
    EXPECT_EQ(items[i].Attribute("key"), want[i].key);
    // Text is compared exactly: outer and doubled spaces stay, entities are decoded, and a CDATA
    // section joins the plain text after it, giving "<b>&raw</b> tail".
    EXPECT_EQ(items[i].Text(), want[i].text);
  }
  EXPECT_FALSE(items[0].HasAttribute("lang"));
  EXPECT_EQ(items[0].Attribute("lang", "none"), "none");
  EXPECT_EQ(items[0].AttributeNames(), std::vector<std::string>{"key"});
  EXPECT_EQ(root.Children("boss").size(), 1u);
  EXPECT_EQ(root.Child("boss").Attribute("key"), "yeti");
  EXPECT_FALSE(root.Child("missing"));
  // A missing child comes back as an empty element that can still be asked for its text, so
  // lookups can be chained without a check.
  EXPECT_EQ(root.Child("missing").Text(), "");
  // Line and column both count from 1: the boss element is on the fifth line, after two spaces.
  EXPECT_EQ(items[2].Where(), "5:3");

  // Handles survive moving the document.
  XmlDocument moved = std::move(doc);
  EXPECT_EQ(items[1].Text(), "Empty & new");
  EXPECT_EQ(moved.Root().Children().size(), 7u);
  // Reads the moved-from document on purpose: it must be empty, not share the tree.
  EXPECT_FALSE(doc.Root());
}

TEST(XmlTest, ShowsCommentsAndTextBetweenElements) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadString("<r><a key='1'/><!-- note -->stray<a key='2'/></r>"));
  EXPECT_EQ(doc.Root().Children().size(), 2u);
  // Children() gave only the two elements; ChildKinds() also lists the comment and the stray text,
  // in document order.
  EXPECT_EQ(doc.Root().ChildKinds(), (std::vector<XmlNodeKind>{XmlNodeKind::Element, XmlNodeKind::Comment,
                                                                XmlNodeKind::Text, XmlNodeKind::Element}));
  // White space alone between elements is not a node.
  ASSERT_TRUE(doc.LoadString("<r>\n  <a/>\n  <b/>\n</r>"));
  EXPECT_EQ(doc.Root().ChildKinds().size(), 2u);
}

TEST(XmlTest, MalformedXmlNamesFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"<language>\n  <text key=\"a\">A</text>\n  <text key=\"b\">B</txet>\n</language>", "english:3:"},
      {"<language>\n  <text key=\"a>A</text>\n", "english:2:"},
      {"<language>\n  <text key=\"熊\" key=\"b\">B</text>\n</language>", "english:2:"},
      {"<language><text>", "english:1:"},
      {"", "english:1:1:"},
      {"just text", "english:1:"},
      {"<a/><b/>", "english:1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.LoadString(c.text, "english", &error));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    // The 2 leaves room for a one-digit column and its colon, so "english:3:9:" alone, 12
    // characters against 10 + 2, fails.
    EXPECT_GT(error.size(), std::string(c.where).size() + 2) << "a description follows: " << error;
    EXPECT_FALSE(doc.Root());
  }
  // The column counts characters: the bad closing tag starts after a Han text.
  XmlDocument doc;
  std::string error;
  EXPECT_FALSE(doc.LoadString("<r>熊熊</x></r>", "f", &error));
  EXPECT_EQ(error.rfind("f:1:", 0), 0u) << error;
  // Skips the four characters of "f:1:"; stoi then stops at the first non-digit.
  int column = std::stoi(error.substr(4));
  // The closing tag fills columns 6 to 9, after three characters of <r> and two Han ones. Counted
  // in UTF-8 bytes it would start at 10.
  EXPECT_GE(column, 6);
  EXPECT_LE(column, 9) << error;
}

TEST(XmlTest, LoadsFilesWithBomAndReportsMissingOnes) {
  testio::TempDir tmp;
  std::string path = tmp / "french";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF<language>\n<text key=\"ui_save\">Sauver</text>\n</language>";
  XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.LoadFile(path, &error)) << error;
  EXPECT_EQ(doc.Name(), path);
  auto items = doc.Root().Children();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Text(), "Sauver");
  EXPECT_EQ(items[0].Where(), "2:1");

  EXPECT_FALSE(doc.LoadFile(tmp / "missing", &error));
  EXPECT_NE(error.find(tmp / "missing"), std::string::npos) << error;
  // The document still held the French tree, so a failed load must also drop earlier content.
  EXPECT_FALSE(doc.Root());
}

// The language and scene readers refuse a FIFO or a device in a file's place
// with the file's name, instead of blocking or reading forever.
TEST(XmlTest, SpecialFilesAreRefusedByTheLanguageAndSceneReaders) {
  testio::TempDir dir;
  // Asserted because a missing path would also fail to load with its name in the error.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (const std::string& path : {dir / "fifo", std::string("/dev/zero"), std::string("/dev/urandom")}) {
    SCOPED_TRACE(path);
    XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.LoadFile(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    Json j;
    EXPECT_FALSE(ReadJsonFile(path, "assets/scenes/x.json", j, &error));
    // The scene reader reports the name passed as its second argument, not the path it opened.
    EXPECT_NE(error.find("assets/scenes/x.json: cannot open file (not a regular file"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bt
