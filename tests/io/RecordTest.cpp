/*
 * Checks that records declared with the BT_RECORD macros turn into JSON text through ToJson and
 * come back through FromJson. The structs SaveGame, SaveFile and Mixed supply the member kinds,
 * and their defaulted equality lets a test compare whole records before and after a read. The
 * first tests pin the exact text and the round trip, including float bits. The later ones feed
 * lenient, wrong, oversized and randomly damaged text, and require that a failed read gives a
 * message of bounded length and leaves the target record as it was.
 */
#include "engine/io/Record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace bt::testrec {

// The save record of the game, as its files hold it.
struct SaveGame {
  // These defaults are part of what is tested: a member missing from the text keeps its value, so
  // a slot that the text does not mention must still equal SaveGame{}.
  bool emptySave = true;
  std::vector<bool> savedBears;
  std::vector<int> bestTimes;
  std::vector<bool> unlockCosmetics;
  std::vector<int> equipedCosmetics{0, 0, 0, 0};
  std::vector<int> bestCoins;
  std::vector<bool> coinDoors;
  int coins = 0;
  bool finalBoss = false;
  bool tutorial = true;
  // Compares every member, so the checks for an untouched record also cover members added later.
  bool operator==(const SaveGame&) const = default;
};
// The expected text in the first test has its keys in this order, so reordering the list changes
// the format that is checked.
BT_RECORD(SaveGame, emptySave, savedBears, bestTimes, unlockCosmetics, equipedCosmetics, bestCoins, coinDoors, coins,
          finalBoss, tutorial)

struct SaveFile {
  std::string gameVersion;
  int playTime = 0;
  SaveGame saveA, saveB, saveC;
  bool operator==(const SaveFile&) const = default;
};
BT_RECORD(SaveFile, gameVersion, playTime, saveA, saveB, saveC)

enum class Rarity { Common, Rare, Legendary };

// Every other member kind, declared inside the struct, in an order that is
// not alphabetical.
struct Mixed {
  double zeta = 0;
  float alpha = 0;
  // The tests expect the 64-bit minimum, -9223372036854775808, in the text, so they hold where
  // long has 64 bits.
  long big = 0;
  Rarity rarity = Rarity::Common;
  std::vector<std::string> names;
  std::vector<SaveGame> games;
  std::vector<std::vector<float>> grid;
  bool operator==(const Mixed&) const = default;
  // zeta stands before alpha on purpose: output sorted by key would fail the expected texts below.
  BT_RECORD_FIELDS(Mixed, zeta, alpha, big, rarity, names, games, grid)
};

// Sizes the lists for a number of bears, which must not be negative. bestCoins and coinDoors get
// one entry per eight bears, rounded down: 24 bears give 3 entries, 8 give 1. emptySave stays true
// until the caller clears it.
SaveGame NewGame(int bears) {
  SaveGame g;
  g.savedBears.assign(bears, false);
  g.bestTimes.assign(bears, 0);
  g.unlockCosmetics.assign(3, false);
  g.bestCoins.assign(bears / 8, 0);
  g.coinDoors.assign(bears / 8, false);
  return g;
}

TEST(RecordTest, SaveFileTextIsCompactInDeclarationOrder) {
  SaveFile f;
  f.gameVersion = "1.4";
  f.playTime = 75;
  // Only saveA is filled. saveB and saveC stay at their defaults, so the text must show empty
  // lists as [] and still write the four zeros of equipedCosmetics.
  f.saveA = NewGame(8);
  f.saveA.emptySave = false;
  f.saveA.savedBears[2] = true;
  f.saveA.bestTimes[2] = 4512;
  f.saveA.coins = 140;
  EXPECT_EQ(ToJson(f),
            "{\"gameVersion\":\"1.4\",\"playTime\":75,"
            "\"saveA\":{\"emptySave\":false,\"savedBears\":[false,false,true,false,false,false,false,false],"
            "\"bestTimes\":[0,0,4512,0,0,0,0,0],\"unlockCosmetics\":[false,false,false],"
            "\"equipedCosmetics\":[0,0,0,0],\"bestCoins\":[0],\"coinDoors\":[false],\"coins\":140,"
            "\"finalBoss\":false,\"tutorial\":true},"
            "\"saveB\":{\"emptySave\":true,\"savedBears\":[],\"bestTimes\":[],\"unlockCosmetics\":[],"
            "\"equipedCosmetics\":[0,0,0,0],\"bestCoins\":[],\"coinDoors\":[],\"coins\":0,\"finalBoss\":false,"
            "\"tutorial\":true},"
            "\"saveC\":{\"emptySave\":true,\"savedBears\":[],\"bestTimes\":[],\"unlockCosmetics\":[],"
            "\"equipedCosmetics\":[0,0,0,0],\"bestCoins\":[],\"coinDoors\":[],\"coins\":0,\"finalBoss\":false,"
            "\"tutorial\":true}}");
}

TEST(RecordTest, NumbersAndStringsAreWrittenExactly) {
  // Floats are expected in the shortest form that names the same float: 0.1f gives 0.1, not the
  // longer digits of its value as a double. The table also holds the smallest and largest positive
  // floats, and a negative zero that keeps its sign. JSON has no NaN or infinity, so those become
  // null.
  struct Case {
    float f;
    const char* text;
  } floats[] = {{0.1f, "0.1"},   {1.0f, "1"},         {-2.5f, "-2.5"},       {1e-45f, "1e-45"},
                {-0.0f, "-0.0"}, {1e20f, "1e+20"},    {NAN, "null"},         {INFINITY, "null"},
                {3.4028235e38f, "3.4028235e+38"},     {0.3f, "0.3"}};
  for (const auto& c : floats) {
    Mixed m;
    m.alpha = c.f;
    EXPECT_EQ(ToJson(m), std::string("{\"zeta\":0,\"alpha\":") + c.text +
                             ",\"big\":0,\"rarity\":0,\"names\":[],\"games\":[],\"grid\":[]}");
  }
  Mixed m;
  m.zeta = 0.1;
  m.big = std::numeric_limits<long>::min();
  m.rarity = Rarity::Legendary;
  // The explicit length 8 keeps the zero byte and what follows it; without it the string would end
  // after "nul". The lone byte \xff is not valid UTF-8 and is expected back as the replacement
  // character U+FFFD, so such a string does not survive a round trip.
  m.names = {"quote\" back\\slash", "line\nbreak\ttab", std::string("nul\0ctl\x1f", 8), "熊 Vorire", "bad \xff utf8"};
  m.grid = {{}, {0.5f, 2}};
  EXPECT_EQ(ToJson(m),
            "{\"zeta\":0.1,\"alpha\":0,\"big\":-9223372036854775808,\"rarity\":2,"
            "\"names\":[\"quote\\\" back\\\\slash\",\"line\\nbreak\\ttab\",\"nul\\u0000ctl\\u001f\",\"熊 Vorire\","
            "\"bad \xEF\xBF\xBD utf8\"],\"games\":[],\"grid\":[[],[0.5,2]]}");
}

TEST(RecordTest, RoundTripGivesTheSameRecord) {
  Mixed m;
  m.zeta = 1.0 / 3.0;
  m.alpha = 7.038531e-26f;  // rounds wrongly through a double unless handled
  m.big = std::numeric_limits<long>::max();
  m.rarity = Rarity::Rare;
  m.names = {"", "a", "熊"};
  m.games = {NewGame(24), NewGame(8)};
  m.games[1].savedBears[7] = true;
  m.games[1].equipedCosmetics = {3, 1, 4, 1};
  m.grid = {{1.5f}, {}, {-0.0f, 1e-38f}};
  Mixed back;
  std::string error;
  ASSERT_TRUE(FromJson(ToJson(m), back, &error)) << error;
  EXPECT_EQ(back, m);
  // Equality treats -0.0 and 0.0 as the same, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(back.grid[2][0]));

  // Every float, sampled: the text reads back to the same bits.
  std::mt19937 rng(7);
  // The seed is fixed, so each run tries the same bit patterns. A bare list also serves as the
  // top-level value here, without a record around it.
  std::vector<float> floats;
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, 4);
    // NaN and infinity are written as null and could not be read back as the same number.
    if (std::isfinite(f)) floats.push_back(f);
  }
  std::vector<float> read;
  ASSERT_TRUE(FromJson(ToJson(floats), read, &error)) << error;
  ASSERT_EQ(read.size(), floats.size());
  for (size_t i = 0; i < floats.size(); ++i)
    ASSERT_EQ(std::memcmp(&read[i], &floats[i], 4), 0) << floats[i] << " read back as " << read[i];
}

TEST(RecordTest, ReadingIsLenientAboutLayoutAndMembers) {
  // White space anywhere, members in any order, unknown members of any shape.
  const char* text = R"(
    {
      "unknown" : {"deep": [1, {"x": null}]},
      "coins" : 12 ,
      "savedBears" : [ true , false ],
      "extra": "ignored"
    }
  )";
  SaveGame g;
  // Set before the read and absent from the text, so it shows that a missing member is left alone
  // and not reset.
  g.bestTimes = {5, 6};
  std::string error;
  ASSERT_TRUE(FromJson(text, g, &error)) << error;
  EXPECT_EQ(g.coins, 12);
  EXPECT_EQ(g.savedBears, (std::vector<bool>{true, false}));
  // Missing members keep their values.
  EXPECT_TRUE(g.emptySave);
  EXPECT_TRUE(g.tutorial);
  EXPECT_EQ(g.equipedCosmetics, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(g.bestTimes, (std::vector<int>{5, 6}));

  // A record from an older version: the new slots come out as new records.
  SaveFile f;
  ASSERT_TRUE(FromJson(R"({"gameVersion":"0.9","saveA":{"coins":3}})", f, &error)) << error;
  EXPECT_EQ(f.saveA.coins, 3);
  EXPECT_EQ(f.saveB, SaveGame{});
  EXPECT_EQ(f.playTime, 0);

  // Lists in the text replace the whole list, elements start new.
  Mixed m;
  // Both old elements hold 8 savedBears. After the read one element is left and its list is empty,
  // which shows that it was built new and not laid over the old first element.
  m.games = {NewGame(8), NewGame(8)};
  ASSERT_TRUE(FromJson(R"({"games":[{"coins":1}], "alpha": 2})", m, &error)) << error;
  ASSERT_EQ(m.games.size(), 1u);
  EXPECT_EQ(m.games[0].coins, 1);
  EXPECT_TRUE(m.games[0].savedBears.empty());
  EXPECT_EQ(m.alpha, 2.0f);
}

TEST(RecordTest, BadTextFailsWithPlaceAndLeavesRecordUntouched) {
  struct Case {
    std::string text;
    // Columns count from 1 and point to where reading stopped. The text before the value takes 10
    // columns, so the 512th bracket stands at column 522 and, with the outer object, is level 513.
    // In "tru}" the brace at column 17 is the first wrong character.
    const char* message;  // part of the expected error
  } cases[] = {
      // One value nested 75 000 levels deep: quoting or copying it would
      // recurse once per level.
      {R"({"coins": )" + std::string(75000, '[') + std::string(75000, ']') + "}", "line 1, column 522: nested deeper than 512"},
      {"{\"coins\": 1,\n \"coins\": 2}", "at the top level: \"coins\" is given twice"},
      {R"({"coins": 1e999})", "line 1, column 11: number overflow"},
      {"", "line 1, column 1"},
      {R"({"coins": 5,)", "line 1, column 13"},
      {"{\"coins\": 5,\n \"tutorial\": tru}", "line 2, column 17"},
      {R"({"coins": 5} trailing)", "line 1, column 16"},
      {"[1, 2]", "at the top level: expected an object, found a list"},
      {R"({"coins": 5, "tutorial": "yes"})", "at tutorial: expected a bool, found a string \"yes\""},
      {R"({"coins": 1.5})", "at coins: expected an integer, found a number with a fraction 1.5"},
      {R"({"coins": 3000000000})", "at coins: expected an integer from -2147483648 to 2147483647"},
      {R"({"coins": -3000000000})", "at coins: expected an integer from"},
      {R"({"coins": null})", "at coins: expected an integer, found null"},
      {R"({"coins": 5, "savedBears": [true, 1]})", "at savedBears[1]: expected a bool, found an integer 1"},
      {R"({"coins": 5, "bestTimes": {"0": 1}})", "at bestTimes: expected a list, found an object"},
      {R"({"coins": 5, "equipedCosmetics": [0, "1"]})", "at equipedCosmetics[1]: expected an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SaveGame g = NewGame(8);
    // Several texts give a valid coins of 5 before the bad member. Writing members straight into
    // the record would replace this 99 and fail the comparison below.
    g.coins = 99;
    SaveGame before = g;
    std::string error;
    EXPECT_FALSE(FromJson(c.text, g, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(g, before) << "no partial record";
  }

  // Paths through nested records and lists of records.
  struct Nested {
    const char* text;
    const char* message;
  } nested[] = {
      {R"({"playTime": 1, "saveB": {"coinDoors": [false, "x"]}})", "at saveB.coinDoors[1]: expected a bool"},
      {R"({"saveC": 3})", "at saveC: expected an object, found an integer 3"},
  };
  for (const auto& c : nested) {
    SaveFile f;
    f.playTime = 7;
    std::string error;
    EXPECT_FALSE(FromJson(c.text, f, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(f.playTime, 7);
  }
  // The same record goes through four failing reads, and the one comparison at the end covers them
  // all.
  Mixed m;
  std::string error;
  EXPECT_FALSE(FromJson(R"({"games": [{}, {"tutorial": 0}]})", m, &error));
  EXPECT_NE(error.find("at games[1].tutorial: expected a bool"), std::string::npos) << error;
  // 1e39 fits a double but not a float, so it gets past the parser and is refused at the member.
  // 1e999 above fits neither and is a parse error with a line and column.
  EXPECT_FALSE(FromJson(R"({"alpha": 1e39})", m, &error));
  EXPECT_NE(error.find("at alpha: expected a number in the range of float"), std::string::npos) << error;
  EXPECT_FALSE(FromJson(R"({"names": ["a", 1]})", m, &error));
  EXPECT_NE(error.find("at names[1]: expected a string"), std::string::npos) << error;
  // An enum is read as an integer, so 1.0 is refused although its value is whole.
  EXPECT_FALSE(FromJson(R"({"rarity": 1.0})", m, &error));
  EXPECT_EQ(m, Mixed{});

  // A member given twice deep inside, and a key that is not a plain word.
  SaveFile f;
  // An integer is expected where this object stands, yet the repeated key is what must be
  // reported, with the path to the object that holds it.
  EXPECT_FALSE(FromJson(R"({"saveB": {"bestTimes": [1, {"a": 1, "a": 2}]}})", f, &error));
  EXPECT_NE(error.find("at saveB.bestTimes[1]: \"a\" is given twice"), std::string::npos) << error;
  EXPECT_FALSE(FromJson("{\"saveB\": {\"\x1b[2J\": {\"x\": 0, \"x\": 0}}}", f, &error));
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << "control characters are escaped in messages";
}

// The offending value is quoted short, however large or deep it is.
TEST(RecordTest, TheQuoteInAMessageIsBounded) {
  std::string wide = "[7";
  for (int i = 0; i < 200000; ++i) wide += ",7";
  wide += "]";
  std::string members = "{";
  for (int i = 0; i < 100000; ++i) members += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  members += "}";
  struct Case {
    // The 500 brackets plus the outer object make 501 levels, under the limit of 512, so the text
    // parses and the type error has to quote the deep list.
    std::string value;
    const char* message;
  } cases[] = {
      {std::string(500, '[') + std::string(500, ']'), "at coins: expected an integer, found a list [[[[...]]]"},
      {wide, "at coins: expected an integer, found a list [7,7,7"},
      {"\"" + std::string(3000000, 'x') + "\"", "at coins: expected an integer, found a string \"xxx"},
      {members, "at coins: expected an integer, found an object {\"0\":0,"},
      {std::string(2000000, '7'), "at line 1, column 11: number overflow parsing '777"},
      {"\"\\u001b[2J\"", "found a string \"\\u001b[2J\""},
  };
  for (const Case& c : cases) {
    // Traces the message and not the value, which can be millions of characters long.
    SCOPED_TRACE(c.message);
    SaveGame g;
    std::string error;
    EXPECT_FALSE(FromJson(R"({"coins": )" + c.value + "}", g, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
  }
}

// Damaged save texts (cut short, bytes changed, inserted or dropped) either
// read as a whole record or fail with a message and leave the record alone.
TEST(RecordTest, DamagedTextNeverGivesAPartialRecord) {
  SaveFile good;
  good.gameVersion = "2.0";
  good.saveA = NewGame(24);
  good.saveA.coins = 321;
  good.saveB = NewGame(16);
  const std::string text = ToJson(good);
  // A plain array without a terminator, so sizeof counts exactly the characters listed, the zero
  // byte among them.
  const char junk[] = {'"', '{', '}', '[', ']', ',', ':', '1', '-', '.', 'e', 't', 'n', ' ', '\\', '\0', '\xff'};
  std::mt19937 rng(99);
  int failed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string t = text;
    int edits = 1 + (int)(rng() % 3);
    // Cutting at position 0 empties the text, and the next edit would then take a remainder by
    // zero.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      size_t at = rng() % t.size();
      switch (rng() % 4) {
        case 0: t.resize(at); break;
        case 1: t[at] = junk[rng() % sizeof junk]; break;
        case 2: t.insert(at, 1, junk[rng() % sizeof junk]); break;
        default: t.erase(at, 1 + rng() % 8); break;
      }
    }
    SaveFile f;
    // The intact text holds a playTime of 0, so a read that stored it and then failed would show
    // against this 1234.
    f.playTime = 1234;
    SaveFile before = f;
    std::string error;
    // Damage can leave valid text, such as one digit turned into another, so a successful read is
    // accepted here and only failures are counted.
    if (!FromJson(t, f, &error)) {
      ++failed;
      ASSERT_EQ(f, before) << t;
      ASSERT_FALSE(error.empty()) << t;
    }
  }
  EXPECT_GT(failed, 1000);  // most damage must be noticed, not read as something
}

}  // namespace bt::testrec
