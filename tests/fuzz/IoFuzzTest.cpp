// Damaged files of the io layer: the settings store, records (the save
// format) and XML (the language files).
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/io/Record.h"
#include "engine/io/Settings.h"
#include "engine/io/Xml.h"
#include "tests/fuzz/Mutate.h"
#include "tests/io/TempDir.h"

namespace bt::fuzz {
namespace {

// ---------------- settings ----------------

class SettingsFuzz : public ::testing::Test {
 protected:
  // The store is static state shared by the whole process, so it is reset before and after each
  // test to keep values from leaking either way. Logging goes off for the run and back to Info
  // afterwards.
  void SetUp() override {
    Settings::ResetForTests();
    Log::SetLevel(LogLevel::Off);
  }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    Settings::ResetForTests();
  }
};

// 64-bit FNV-1a: each byte is xored in before the multiply, and empty input returns the starting
// constant. Reading bytes as unsigned char matters, since a sign-extended byte above 0x7f would
// flip the high bits of the hash. The result has to match the store's own checksum, or re-signed
// text would be turned away before its values are read.
uint64_t Fnv1a64(std::string_view data) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// A damaged body behind a correct checksum: the store's own check cannot
// catch it, so the value reader has to.
std::string Resign(const std::string& text) {
  const std::string mid = "\",\"values\":";
  size_t sum = text.find("\"checksum\":\"");
  // Text whose damage has broken the expected layout is returned as it is, here and at the later
  // checks.
  if (sum == std::string::npos) return text;
  // 12 is the length of the search string, so sum now points at the first of 16 hex digits.
  sum += 12;
  // The length test must come first: compare throws when its start lies past the end of the text.
  if (sum + 16 + mid.size() > text.size() || text.compare(sum + 16, mid.size(), mid) != 0) return text;
  size_t body = sum + 16 + mid.size();
  size_t end = text.size();
  // The hash covers the values object alone, so a final newline and the file's closing brace are
  // cut off first.
  if (end > body && text[end - 1] == '\n') --end;
  if (end <= body || text[end - 1] != '}') return text;
  --end;
  char hex[17];
  // Zero padding keeps the checksum at exactly 16 digits, so the replacement below shifts nothing.
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)Fnv1a64(std::string_view(text).substr(body, end - body)));
  std::string out = text;
  out.replace(sum, 16, hex);
  return out;
}

TEST_F(SettingsFuzz, DamagedStoreFallsBackAndStaysUsable) {
  testio::TempDir dir;
  const std::string path = dir / "settings.json";
  // Saves twice so that the two files differ: the main file holds volume 8 and the backup volume
  // 7, which lets a later check tell which one was loaded.
  auto writeSeed = [&] {
    Settings::ResetForTests();
    Settings::SetFile(path);
    Settings::DeleteAll();
    Settings::SetInt("volume", 7);
    Settings::SetFloat("sensitivity", 0.25f);
    Settings::SetFloat("odd", NAN);
    Settings::SetString("name", "熊 \"Bram\"\n");
    Settings::SetString("input.bindings", R"([{"name":"Jump","positive":["key:k"]}])");
    ASSERT_TRUE(Settings::Save());
    Settings::SetInt("volume", 8);
    ASSERT_TRUE(Settings::Save());  // the first save is now the backup
  };
  writeSeed();
  // A failed ASSERT inside the lambda only leaves the lambda, so the files are checked again here.
  const std::string seed = ReadFile(path), seedBak = ReadFile(path + ".bak");
  ASSERT_FALSE(seed.empty());
  ASSERT_FALSE(seedBak.empty());
  Json values;
  {
    size_t at = seed.find("\"values\":");
    ASSERT_NE(at, std::string::npos);
    std::string body = seed.substr(at + 9);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (!body.empty()) body.pop_back();  // the file's closing brace
    // With exceptions off, a parse failure gives a discarded value, and the cases below then skip
    // the value-level damage.
    values = Json::parse(body, nullptr, false);
  }
  std::vector<std::string> names = {"i", "f", "s", "volume", "sensitivity", "odd", "name", "nan", "inf", "-inf"};
  int main = 0, backup = 0, empty = 0;
  ForEachCase("settings", 500, 21, [&](int, Rng& r, Watchdog&) {
    std::string text = seed;
    if (r.Chance(50)) {
      text = MutateBytes(seed, r);
    } else if (!values.is_discarded()) {
      // Damage the values and write them back in the file's own layout.
      text = seed.substr(0, seed.find("\"values\":") + 9) + MutateJson(values, r, names).dump() + "}\n";
    }
    // Applies to both kinds of damage. The cases left unsigned keep the old checksum, which
    // exercises the fall back to the backup.
    if (r.Chance(60)) text = Resign(text);
    std::string bak = r.Chance(30) ? MutateBytes(seedBak, r) : seedBak;
    TraceInput(text);
    Settings::ResetForTests();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Without a backup, a rejected main file leaves nothing to load, which is how the empty result
    // gets reached.
    if (r.Chance(10)) {
      std::filesystem::remove(path + ".bak");
    } else {
      std::ofstream(path + ".bak", std::ios::binary | std::ios::trunc) << bak;
    }
    Settings::SetFile(path);
    Settings::Source src = Settings::Load();
    ASSERT_TRUE(src == Settings::Source::Main || src == Settings::Source::Backup || src == Settings::Source::Empty)
        << (int)src;
    main += src == Settings::Source::Main;
    backup += src == Settings::Source::Backup;
    empty += src == Settings::Source::Empty;
    // The backup is never re-signed, so one that still loads must carry the first save's 7.
    if (src == Settings::Source::Backup) {
      EXPECT_EQ(Settings::GetInt("volume"), 7);
    }
    // Whatever came in must go out and back unchanged.
    const int vol = Settings::GetInt("volume", -5);
    const float sens = Settings::GetFloat("sensitivity", -5);
    const std::string name = Settings::GetString("name", "?");
    ASSERT_TRUE(Settings::Save());
    Settings::ResetForTests();
    Settings::SetFile(path);
    // Whichever source was loaded, the save has just rewritten the main file, so that is the one
    // that must load now.
    EXPECT_EQ(Settings::Load(), Settings::Source::Main);
    EXPECT_EQ(Settings::GetInt("volume", -5), vol);
    // NaN compares unequal to itself, so two NaN results are matched separately.
    EXPECT_TRUE(Settings::GetFloat("sensitivity", -5) == sens || (std::isnan(sens) && std::isnan(Settings::GetFloat("sensitivity", -5))));
    EXPECT_EQ(Settings::GetString("name", "?"), name);
    std::error_code ec;
    // Keeps a leftover from one case out of the next; the error code stops a failed removal from
    // throwing.
    std::filesystem::remove(path + ".damaged", ec);
  });
  std::printf("  loaded from the main file %d, the backup %d, empty %d\n", main, backup, empty);
  // Each way through the loader was taken.
  EXPECT_GT(main, 0);
  EXPECT_GT(backup, 0);
  EXPECT_GT(empty, 0);
}

// ---------------- records ----------------

enum class Kind { A, B, C };
struct Inner {
  int8_t small = 0;
  uint16_t port = 0;
  std::vector<float> weights;
  bool operator==(const Inner&) const = default;
};
BT_RECORD(Inner, small, port, weights)
struct Save {
  // These defaults are the seed record. They mix negative numbers, non-ASCII text, empty inner
  // lists and a value too large for 32 bits.
  bool emptySave = true;
  std::vector<bool> savedBears{true, false, true};
  std::vector<int> bestTimes{10, 20, -30};
  int coins = 12;
  long long big = 1ll << 40;
  float speed = 1.5f;
  double exact = 0.1;
  std::string name = "熊";
  Kind kind = Kind::B;
  Inner inner{-3, 8080, {0.5f, 2}};
  std::vector<Inner> more{{1, 2, {}}, {3, 4, {1}}};
  std::vector<std::vector<int>> grid{{1, 2}, {}, {3}};
};
BT_RECORD(Save, emptySave, savedBears, bestTimes, coins, big, speed, exact, name, kind, inner, more, grid)

TEST(RecordFuzz, DamagedRecordsFailWithThePlaceAndLeaveTheRecordAlone) {
  const Save original;
  const std::string seed = ToJson(original);
  const Json doc = Json::parse(seed);
  std::vector<std::string> names;
  CollectStrings(doc, names);
  int accepted = 0;
  ForEachCase("record", 4000, 31, [&](int, Rng& r, Watchdog&) {
    std::string text = DamageJsonText(seed, doc, r, names);
    TraceInput(text);
    Save s;
    std::string error;
    if (!FromJson(text, s, &error)) {
      // s started out equal to the seed record, so any field written before the failure would show
      // up as different text.
      EXPECT_EQ(ToJson(s), seed) << "changed on error";
      // "at line 3, column 9" or "at more[1].weights[0]: ..."
      EXPECT_TRUE(error.find("line") != std::string::npos || error.rfind("at ", 0) == 0 ||
                  error.find(" at ") != std::string::npos)
          << error.substr(0, 300);
      return;
    }
    ++accepted;
    // What was read writes back to text that reads to the same record.
    std::string again = ToJson(s);
    Save t;
    ASSERT_TRUE(FromJson(again, t, &error)) << error << "\n" << again.substr(0, 300);
    // Compared as text, since Save defines no equality operator.
    EXPECT_EQ(ToJson(t), again);
  });
  EXPECT_GT(accepted, 0);
}

// ---------------- XML ----------------

const char* kLanguage = R"(<?xml version="1.0" encoding="utf-8"?>
<language name="english">
  <text key="ui_save">Save</text>
  <text key="ui_empty">Empty &amp; new &#x718A; &#128059;</text>
  <boss key="yeti">雪怪</boss>
  <!-- a comment -->
  <text key="cage_help">Press attack//to open</text>
  <text key="cdata"><![CDATA[<b>&raw</b>]]> tail</text>
  <group id="g"><text key="nested" a="1" b='2'>deep<i>er</i></text></group>
  <text key="empty"/>
</language>
)";

TEST(XmlFuzz, DamagedDocumentsFailWithLineAndColumnOrReadWhole) {
  const std::string seed = kLanguage;
  int accepted = 0;
  ForEachCase("xml", 8000, 41, [&](int, Rng& r, Watchdog&) {
    std::string text = MutateBytes(seed, r, 6);
    // Long runs of opening brackets, and below them 20000 unclosed elements, probe nesting depth:
    // a parser that recursed per level could exhaust the stack. One case can get both, with the
    // elements in front.
    if (r.Chance(5)) text = std::string(r.Chance(50) ? 20000 : 300, '<') + text;
    if (r.Chance(5)) {
      std::string deep;
      for (int i = 0; i < 20000; ++i) deep += "<a>";
      text = deep + text;
    }
    TraceInput(text);
    XmlDocument doc;
    std::string error;
    if (!doc.LoadString(text, "Languages/english", &error)) {
      EXPECT_TRUE(NamesFileAndPlace(error, "Languages/english")) << error.substr(0, 200);
      EXPECT_FALSE(doc.Root());
      return;
    }
    ++accepted;
    // Walk every element (without recursion: documents may nest deeply).
    std::vector<XmlElement> todo = {doc.Root()};
    size_t seen = 0;
    while (!todo.empty()) {
      XmlElement e = todo.back();
      todo.pop_back();
      ++seen;
      (void)e.Name();
      for (auto& a : e.AttributeNames()) (void)e.Attribute(a);
      (void)e.Text();
      (void)e.ChildKinds();
      (void)e.Where();
      (void)e.Child("text");
      for (auto& c : e.Children()) todo.push_back(c);
    }
    EXPECT_GT(seen, 0u);
    // Offsets at the end, past it and at the largest size_t must be survived; the returned places
    // are not checked.
    for (size_t off : {(size_t)0, text.size() / 2, text.size(), text.size() + 10, (size_t)-1}) (void)doc.Where(off);
  });
  // Guards against a run in which every document is refused and the walk above never happens.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace bt::fuzz
