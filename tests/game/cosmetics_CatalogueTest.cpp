// The cosmetic catalogue: its entries, their sorted order, the lookups by
// unlock id and the rarity odds of a case draw.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <set>

#include "engine/core/Random.h"
#include "game/save/SaveData.h"
#include "game/meta/Cosmetics.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using Type = Cosmetic::CosmeticType;
using Rarity = Cosmetic::Rarity;

// Every test starts from a catalogue that Init has filled in SetUp, after the engine's own set-up.
// The draws and GetFromUnlockId both hand back a position in the one static list, so tests index
// List() with the result, while two tests change that list in place before drawing.
class CosmeticCatalogue : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CosmeticsManager::Init();
  }
  static const std::vector<Cosmetic>& List() { return CosmeticsManager::cosmeticList; }
};

TEST_F(CosmeticCatalogue, HoldsEveryUnlockIdOnceWithItsCounts) {
  // Stops the test on a wrong size, which also keeps the set non-empty for the begin and rbegin
  // reads below.
  ASSERT_EQ(List().size(), 46u);
  std::set<int> ids;
  std::map<Rarity, int> byRarity;
  std::map<Type, int> byType;
  for (const Cosmetic& c : List()) {
    ids.insert(c.unlockId);
    ++byRarity[c.rarity];
    ++byType[c.type];
  }
  // A set drops duplicates, so 46 distinct ids with lowest 1 and highest 46 can only be the full
  // run without a gap.
  EXPECT_EQ(ids.size(), 46u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 46);
  // The rarity counts add up to the whole list: 19 + 22 + 5 + 0 = 46. Reading a rarity that no
  // entry has creates a zero in the map, so Premium compares as 0.
  EXPECT_EQ(byRarity[Rarity::Common], 19);
  EXPECT_EQ(byRarity[Rarity::Rare], 22);
  EXPECT_EQ(byRarity[Rarity::Epic], 5);
  EXPECT_EQ(byRarity[Rarity::Premium], 0);
  EXPECT_EQ(byType[Type::Hat], 26);
  EXPECT_EQ(byType[Type::Body], 7);
  EXPECT_EQ(byType[Type::Skin], 7);
  EXPECT_EQ(byType[Type::Vorire], 6);
  // The save's unlock list is sized by the catalogue in every scene.
  EXPECT_EQ(SaveContent::CatalogueSize(), 46);
  // One more than the catalogue, the length a list needs for id 46 to be a valid index when ids
  // start at 1.
  EXPECT_EQ(SaveGame().unlockCosmetics.size(), 47u);
}

TEST_F(CosmeticCatalogue, EntriesKeepTheirTableValues) {
  struct Case {
    int id;
    const char* name;
    Type type;
    Rarity rarity;
    bool hideBody, playerMaterial;
    const char* model;
  };
  // The rows cover all four types and the three rarities in use. Ids 14 and 19 have an empty model
  // name, whereas id 46 has a model literally named "empty".
  const Case cases[] = {
      {1, "土匪面具", Type::Hat, Rarity::Common, false, false, "bandit_mask"},
      {10, "招风耳", Type::Hat, Rarity::Common, false, true, "big_ears"},
      {14, "北极熊", Type::Skin, Rarity::Common, false, false, ""},
      {15, "胖熊", Type::Body, Rarity::Rare, true, true, "fat_body"},
      {19, "黄金希卡", Type::Vorire, Rarity::Epic, false, false, ""},
      {34, "红T恤", Type::Body, Rarity::Common, true, false, "shirt"},
      {46, "下头熊", Type::Hat, Rarity::Rare, true, true, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Cosmetic* e = CosmeticsManager::FindByUnlockId(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->rarity, c.rarity);
    EXPECT_EQ(e->hideBody, c.hideBody);
    EXPECT_EQ(e->isPlayerMaterial, c.playerMaterial);
    EXPECT_EQ(e->modelName, c.model);
  }
  // Items with no model of their own have none, and the fur is a real material.
  EXPECT_EQ(CosmeticsManager::FindByUnlockId(14)->model, nullptr);
  EXPECT_NE(CosmeticsManager::defaultSkin, nullptr);
}

TEST_F(CosmeticCatalogue, SortedByTypeRarityAndNameAndBuiltOnce) {
  // Comparing neighbours is enough, since an order that holds for each adjacent pair holds for the
  // whole list.
  for (size_t i = 1; i < List().size(); ++i) {
    const Cosmetic& a = List()[i - 1];
    const Cosmetic& b = List()[i];
    SCOPED_TRACE(b.unlockId);
    ASSERT_LE(a.type, b.type);
    if (a.type == b.type) {
      ASSERT_LE(a.rarity, b.rarity);
      if (a.rarity == b.rarity) {
        // Strictly less: two entries of the same type and rarity may not share a name, so the
        // sorted order has no ties.
        ASSERT_LT(a.name, b.name);
      }
    }
  }
  std::vector<int> order;
  for (const Cosmetic& c : List()) order.push_back(c.unlockId);
  // SetUp has already called Init once. Entries added a second time would make the second id list
  // longer, and the comparison covers length as well as order.
  CosmeticsManager::Init();
  std::vector<int> again;
  for (const Cosmetic& c : List()) again.push_back(c.unlockId);
  EXPECT_EQ(order, again);
}

TEST_F(CosmeticCatalogue, UnlockIdLookups) {
  // Ids just below, just above and far outside 1 to 46 give -1 and are not clamped to an entry.
  EXPECT_EQ(CosmeticsManager::GetFromUnlockId(0), -1);
  EXPECT_EQ(CosmeticsManager::GetFromUnlockId(47), -1);
  EXPECT_EQ(CosmeticsManager::GetFromUnlockId(-3), -1);
  for (int id = 1; id <= 46; ++id) {
    const int pos = CosmeticsManager::GetFromUnlockId(id);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(List()[(size_t)pos].unlockId, id);
  }
}

TEST_F(CosmeticCatalogue, DrawsFollowTheRarityOdds) {
  Random::InitState(7);
  std::map<Rarity, int> drawn;
  // 200 times the 101 chances, so the expected counts are whole numbers, such as 71 * 200 = 14200.
  constexpr int kDraws = 20200;
  for (int i = 0; i < kDraws; ++i) {
    const int pos = CosmeticsManager::GetRandomID();
    // Both bounds must hold before the position is used as an index.
    ASSERT_GE(pos, 0);
    ASSERT_LT(pos, 46);
    ++drawn[List()[(size_t)pos].rarity];
  }
  // 71, 25 and 5 chances in 101: 14200, 5000 and 1000 of 20200 expected.
  EXPECT_NEAR(drawn[Rarity::Common], 14200, 400);
  EXPECT_NEAR(drawn[Rarity::Rare], 5000, 300);
  EXPECT_NEAR(drawn[Rarity::Epic], 1000, 150);
  EXPECT_EQ(drawn[Rarity::Premium], 0);
}

// A catalogue of another version may lack a rarity the draw asks for: the
// draw still ends, on one of its entries.
TEST_F(CosmeticCatalogue, ACatalogueWithoutTheDrawnRarityStillGivesOneOfItsEntries) {
  Random::InitState(3);
  auto& list = CosmeticsManager::cosmeticList;
  // Only the Rare entries stay. Common alone has 71 of the 101 chances, so 500 draws ask for a
  // missing rarity many times.
  list.erase(std::remove_if(list.begin(), list.end(), [](const Cosmetic& c) { return c.rarity != Rarity::Rare; }), list.end());
  ASSERT_FALSE(list.empty());
  for (int i = 0; i < 500; ++i) {
    const int pos = CosmeticsManager::GetRandomID();
    ASSERT_GE(pos, 0);
    ASSERT_LT(pos, (int)list.size());
  }
}

TEST_F(CosmeticCatalogue, EmptyCatalogueDrawsNothing) {
  CosmeticsManager::cosmeticList.clear();
  EXPECT_EQ(CosmeticsManager::GetRandomID(), -1);
  EXPECT_EQ(CosmeticsManager::GetFromUnlockId(1), -1);
}

}  // namespace
}  // namespace bt
