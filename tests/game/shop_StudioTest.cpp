// The dressing room in the hub, stepped headless: what a case costs and pays
// back, how far the strip runs before it stops, a won item's tile, the
// fashion achievement on the way out, what reaches the disk even when the
// game dies right after a reveal, and a save with numbers the catalogue does
// not have.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/controls/TouchButton.h"
#include "engine/platform/Browser.h"
#include "game/level/Coins.h"
#include "game/meta/BearCosmetics.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/DonationDialog.h"
#include "game/services/AdHost.h"
#include "game/meta/Cosmetics.h"
#include "game/meta/StudioManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "tests/io/TempDir.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using Rarity = Cosmetic::Rarity;
using CType = Cosmetic::CosmeticType;

// A catalogue position of the given rarity (and type, when asked).
int PositionOf(Rarity rarity, int type = -1) {
  const auto& list = CosmeticsManager::cosmeticList;
  for (size_t p = 0; p < list.size(); ++p)
    if (list[p].rarity == rarity && (type < 0 || (int)list[p].type == type)) return (int)p;
  return -1;
}

class Studio : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  SaveGame& Played(int coins) {
    SaveGame& g = SaveManager::GetCurrentSave();
    g.emptySave = false;
    g.tutorial = false;
    g.coins = coins;
    return g;
  }
  void LoadHub() {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("hub", &err)) << err;
    Step(2);
    GameObject* stand = scene().Find("Shop/Stand");
    ASSERT_NE(stand, nullptr);
    shop = stand->GetComponent<StudioManager>();
    ASSERT_NE(shop, nullptr);
  }
  void OpenShop() {
    shop->Open();
    Step(1);
    ASSERT_TRUE(StudioManager::isRunning);
  }
  Button* CaseButton() { return shop->UI("Main/Open Case")->gameObject()->GetComponent<Button>(); }
  bool WinShown() {
    Transform* win = shop->UI("Case Opening/Win");
    return win && win->gameObject()->activeInHierarchy();
  }
  // Runs a case to its prize panel. With `prize` >= 0 the strip is made to
  // stop on that item: once it has come to rest, every tile is renamed to it
  // before the prize is read.
  void RunCase(int prize = -1, float dt = 1.0f / 60.0f) {
    shop->OpenCase();
    Transform* strip = shop->UI("Case Opening/Items");
    ASSERT_NE(strip, nullptr);
    bool renamed = false;
    for (int frame = 0; frame < 3000 && !WinShown(); ++frame) {
      Step(1, dt);
      if (prize >= 0 && !renamed && shop->lastCaseTravel() > 0) {
        for (int i = 0; i < strip->childCount(); ++i) strip->GetChild(i)->gameObject()->SetName(std::to_string(prize));
        renamed = true;
      }
    }
    ASSERT_TRUE(WinShown()) << "the case never showed its prize";
  }
  int StoredCoins() {
    SaveFile stored;
    EXPECT_TRUE(FromJson(Settings::GetString(SaveManager::fileName), stored));
    return stored.saveA.coins;
  }
  StudioManager* shop = nullptr;
};

// ---- the case ----

TEST_F(Studio, ACaseCostsSeventyFiveAndPaysBackADuplicateByItsRarity) {
  struct Case {
    const char* what;
    int coins;
    Rarity rarity;
    bool owned;
    int after;           // coins once the case is over
    bool canOpenAgain;   // the case button after the prize panel is closed
  };
  const Case cases[] = {
      {"a new item at exactly 75 coins leaves nothing", 75, Rarity::Common, false, 0, false},
      {"a duplicate Common nets a loss of 50", 75, Rarity::Common, true, 25, false},
      {"a duplicate Rare nets 25", 75, Rarity::Rare, true, 100, true},
      {"a duplicate Epic nets 175", 75, Rarity::Epic, true, 250, true},
      {"a new Epic at 200 coins", 200, Rarity::Epic, false, 125, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveGame& g = Played(c.coins);
    CosmeticsManager::Init();
    const int prize = PositionOf(c.rarity);
    ASSERT_GE(prize, 0);
    const int id = CosmeticsManager::cosmeticList[(size_t)prize].unlockId;
    g.unlockCosmetics.assign(g.unlockCosmetics.size(), false);
    g.unlockCosmetics[(size_t)id] = c.owned;
    LoadHub();
    OpenShop();
    EXPECT_TRUE(CaseButton()->interactable);
    RunCase(prize);
    EXPECT_EQ(shop->lastPrize(), prize);
    EXPECT_EQ(shop->money(), c.after);
    EXPECT_EQ(SaveManager::GetCurrentSave().coins, c.after);
    EXPECT_EQ(StoredCoins(), c.after) << "the case is stored at once";
    EXPECT_TRUE(SaveManager::GetCurrentSave().unlockCosmetics[(size_t)id]);
    EXPECT_EQ(scene().Find("GameManager/Canvas/Player UI/Coins UI/Text")->GetComponent<Text>()->text, Cat("x", c.after));
    EXPECT_EQ(PlayGamesManager::IsUnlocked(GPGSIds::achievement_lucky_day), c.rarity == Rarity::Epic);
    shop->CloseWinTab();
    EXPECT_EQ(CaseButton()->interactable, c.canOpenAgain);
    // A press on an unusable case button opens nothing.
    shop->OpenCase();
    EXPECT_EQ(shop->caseRunning(), c.canOpenAgain);
    EngineTest::TearDown();
    SetUp();
  }
}

// Leaving the hub with the room open (a scene load) must not leave the
// game's buttons held by a flag nobody will clear.
TEST_F(Studio, ARoomThatGoesWithItsSceneClearsTheOpenFlag) {
  Played(0);
  LoadHub();
  OpenShop();
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("save_select", &err)) << err;
  Step(2);
  EXPECT_FALSE(StudioManager::isRunning);
}

TEST_F(Studio, SeventyFourCoinsOpenNoCase) {
  Played(74);
  LoadHub();
  OpenShop();
  EXPECT_FALSE(CaseButton()->interactable);
  shop->OpenCase();
  Step(5);
  EXPECT_FALSE(shop->caseRunning());
  EXPECT_TRUE(shop->UI("Main")->gameObject()->activeSelf());
  EXPECT_EQ(SaveManager::GetCurrentSave().coins, 74);
}

// The strip must run long enough that every tile has been drawn again (and
// named) before the prize is read, at any frame rate and starting push.
TEST_F(Studio, TheStripRunsMoreThanTwiceItsLengthBeforeItStops) {
  for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
    for (uint64_t seed : {3u, 11u}) {
      SCOPED_TRACE(Cat("frame ", dt, " s, seed ", seed));
      Played(1000);
      LoadHub();
      OpenShop();
      Random::InitState(seed);
      const float start = Time::time;
      RunCase(-1, dt);
      EXPECT_GT(shop->lastCaseTravel(), 2 * StudioManager::kStripLength);
      EXPECT_LT(Time::time - start, 6.5f) << "about four seconds of strip and half a second of rest";
      // The prize is the tile that came to rest under the marker.
      Transform* strip = shop->UI("Case Opening/Items");
      Transform* under = nullptr;
      for (int i = 0; i < strip->childCount(); ++i) {
        Transform* t = strip->GetChild(i);
        const float x = t->gameObject()->GetComponent<RectTransform>()->anchoredPosition().x;
        if (!under || std::fabs(x - StudioManager::kMarkerX) <
                          std::fabs(under->gameObject()->GetComponent<RectTransform>()->anchoredPosition().x - StudioManager::kMarkerX))
          under = t;
      }
      ASSERT_NE(under, nullptr);
      EXPECT_LT(std::fabs(under->gameObject()->GetComponent<RectTransform>()->anchoredPosition().x - StudioManager::kMarkerX),
                StudioManager::kTileStep / 2);
      EXPECT_EQ(std::to_string(shop->lastPrize()), under->gameObject()->name());
      EngineTest::TearDown();
      SetUp();
    }
  }
  // The weakest push the case draws still carries the strip that far.
  for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 240}) {
    float inertia = 2.5f, travel = 0;
    while (inertia > 0) {
      travel += dt * inertia * 1280;
      inertia = StudioManager::NextInertia(inertia, dt);
    }
    EXPECT_GT(travel, 2 * StudioManager::kStripLength) << "frame " << dt;
  }
}

// ---- equipping ----

TEST_F(Studio, AWonItemsTileEquipsItAtOnce) {
  SaveGame& g = Played(75);
  LoadHub();
  OpenShop();
  const int prize = PositionOf(Rarity::Rare, (int)CType::Hat);
  const Cosmetic& item = CosmeticsManager::cosmeticList[(size_t)prize];
  ASSERT_FALSE(g.unlockCosmetics[(size_t)item.unlockId]);
  Transform* tile = shop->Grid(0)->Find(std::to_string(prize));
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->GetChild(2)->gameObject()->activeSelf()) << "locked before the case";
  RunCase(prize);
  shop->CloseWinTab();
  EXPECT_FALSE(tile->GetChild(2)->gameObject()->activeSelf()) << "the lock goes with the win";
  shop->SwitchTab(0);
  tile->gameObject()->GetComponent<Button>()->Press();
  EXPECT_EQ(g.equipedCosmetics[0], item.unlockId);
  auto* look = PlayerController::instance->GetComponent<BearCosmetics>();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->shown(CType::Hat), item.unlockId) << "worn on the bear without leaving the shop";
  EXPECT_TRUE(tile->Find("Worn")->gameObject()->activeSelf()) << "its tile says it is worn";
  EXPECT_FALSE(shop->Grid(0)->GetChild(0)->Find("Worn")->gameObject()->activeSelf());
  // The "nothing" tile takes it off again.
  shop->Grid(0)->GetChild(0)->gameObject()->GetComponent<Button>()->Press();
  EXPECT_EQ(g.equipedCosmetics[0], 0);
  EXPECT_EQ(look->shown(CType::Hat), 0);
}

TEST_F(Studio, LockedTilesDoNothingAndTabsShowTheirOwnGrid) {
  SaveGame& g = Played(0);
  LoadHub();
  OpenShop();
  const int skin = PositionOf(Rarity::Epic, (int)CType::Skin);
  shop->SwitchTab((int)CType::Skin);
  for (int tab = 0; tab < 4; ++tab) EXPECT_EQ(shop->Grid(tab)->gameObject()->activeSelf(), tab == (int)CType::Skin);
  shop->Grid((int)CType::Skin)->Find(std::to_string(skin))->gameObject()->GetComponent<Button>()->Press();
  EXPECT_EQ(g.equipedCosmetics[2], 0) << "a locked tile equips nothing";
  // Every entry of the catalogue has one tile, in the grid of its type.
  int tiles = 0;
  for (int tab = 0; tab < 4; ++tab) tiles += shop->Grid(tab)->childCount() - 1;
  EXPECT_EQ(tiles, (int)CosmeticsManager::cosmeticList.size());
}

// ---- leaving ----

TEST_F(Studio, LeavingFullyDressedEarnsTheFashionAchievement) {
  struct Case {
    const char* what;
    std::vector<int> equiped;
    bool earned;
  };
  const Case cases[] = {
      {"all four slots", {2, 15, 14, 20}, true},
      {"the companion on nothing", {2, 15, 14, 0}, false},
      {"a head item the catalogue does not have", {99, 15, 14, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Played(0).equipedCosmetics = c.equiped;
    LoadHub();
    OpenShop();
    EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::Wait);
    shop->Exit();
    EXPECT_FALSE(StudioManager::isRunning);
    EXPECT_EQ(CameraController::main()->mode, CameraController::CameraMode::Free);
    EXPECT_TRUE(scene().Find("GameManager/Canvas/Player UI")->activeSelf());
    EXPECT_EQ(PlayGamesManager::IsUnlocked(GPGSIds::achievement_a_taste_for_fashion), c.earned);
    EngineTest::TearDown();
    SetUp();
  }
}

// The room opens when the bear walks in, stands it on the turntable and
// turns the camera round it; a drag moves the camera, within its bounds.
TEST_F(Studio, WalkingInOpensTheRoomAndTheCameraOrbitsTheBear) {
  Played(80);
  LoadHub();
  PlayerController* bear = PlayerController::instance;
  const Vector3 stand = shop->transform()->position();
  bear->body->SetPosition(stand + Vector3(0, 0, 0.2f));
  Step(3);
  ASSERT_TRUE(StudioManager::isRunning);
  EXPECT_LT((bear->transform()->position() - stand).magnitude(), 0.2f);
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI")->activeSelf());
  Step(120);
  Camera* cam = Camera::main();
  EXPECT_NEAR((cam->transform()->position() - stand).magnitude(), shop->orbitDistance, 0.1f);
  const Vector3 toBear = (stand - cam->transform()->position()).normalized();
  EXPECT_GT(Vector3::Dot(toBear, cam->transform()->forward()), 0.99f) << "the camera looks at the bear";
  const Vector3 facing = bear->transform()->forward();
  EXPECT_LT(Vector3::Dot(facing, toBear), -0.8f) << "the bear faces the camera";
  // A long drag upwards stops at the top of the orbit.
  for (int i = 0; i < 40; ++i) {
    TouchButton::cameraDrag = Vector2(3, 10);
    Step(1);
  }
  EXPECT_FLOAT_EQ(shop->cameraAngle().y, 10);
  EXPECT_GT(shop->cameraAngle().x, StudioManager::kStartAngle.x + 60);
}

// ---- what reaches the disk ----

TEST_F(Studio, ACaseIsOnDiskWhenTheGameDiesRightAfterTheReveal) {
  testio::TempDir dir;
  Settings::SetFile(dir / "settings.json");
  Played(300);
  SaveManager::SaveFileToDisk();
  LoadHub();
  OpenShop();
  const int prize = PositionOf(Rarity::Rare);
  const int id = CosmeticsManager::cosmeticList[(size_t)prize].unlockId;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child plays the case and dies in the frame of the reveal: no
    // exit, no scene teardown, no last write.
    RunCase(prize);
    _exit(WinShown() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach the reveal";
  // A fresh start on the folder reads what the case stored.
  Settings::ResetForTests();
  Settings::SetFile(dir / "settings.json");
  SaveFile stored;
  ASSERT_TRUE(FromJson(Settings::GetString(SaveManager::fileName), stored));
  EXPECT_EQ(stored.saveA.coins, 225);
  ASSERT_GT(stored.saveA.unlockCosmetics.size(), (size_t)id);
  EXPECT_TRUE(stored.saveA.unlockCosmetics[(size_t)id]);
  Settings::ResetForTests();
}

// Numbers another version (or a hand edit) wrote: the bear shows its own
// look, the shop owns nothing it cannot name, and leaving the shop stores
// the numbers as they were.
TEST_F(Studio, NumbersOutsideTheCatalogueShowTheDefaultsAndStayOnDisk) {
  SaveGame& g = Played(10);
  g.equipedCosmetics = {77, -3, 14, 0};
  g.unlockCosmetics.resize(60, false);
  g.unlockCosmetics[55] = true;
  g.unlockCosmetics[0] = true;
  EXPECT_EQ(g.GetCosmeticCount(), 0) << "flags outside the catalogue own nothing";
  LoadHub();
  auto* look = PlayerController::instance->GetComponent<BearCosmetics>();
  EXPECT_EQ(look->shown(CType::Hat), 0);
  EXPECT_EQ(look->shown(CType::Body), 0);
  EXPECT_EQ(look->shown(CType::Skin), 14) << "the readable number is still worn";
  OpenShop();
  shop->Exit();
  SaveFile stored;
  ASSERT_TRUE(FromJson(Settings::GetString(SaveManager::fileName), stored));
  EXPECT_EQ(stored.saveA.equipedCosmetics, (std::vector<int>{77, -3, 14, 0}));
  EXPECT_EQ(stored.saveA.unlockCosmetics.size(), 60u);
  EXPECT_TRUE(stored.saveA.unlockCosmetics[55]);
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

// The two brothers of the hub square: a talk with Capitalus ends on his
// wares, each paid for by a break the ad host shows; Capitalos's talk ends on
// the thank-you dialog, whose button opens the support page it holds.
class Merchants : public Studio {
 protected:
  // Walks the bear into a talk's trigger and plays the talk to its end.
  void Talk(const std::string& trigger, const std::string& speaker) {
    GameObject* talk = scene().Find(trigger);
    ASSERT_NE(talk, nullptr);
    PlayerController::instance->body->SetPosition(talk->transform()->position());
    Step(3);
    CinematicManager* cm = CinematicManager::instance;
    ASSERT_TRUE(cm && cm->isRunning);
    ASSERT_FALSE(cm->queue().empty());
    for (const Cinematic& step : cm->queue()) EXPECT_EQ(step.characterName, speaker);
    while (cm->isRunning) cm->NextCinematic();
    Step(1);
  }
  bool Shown(const std::string& path) { return scene().Find(path)->activeInHierarchy(); }
};

TEST_F(Merchants, CapitalusOffersThreeRewardsForABreakEach) {
  struct Case {
    const char* card;
    bool (*granted)();
  };
  const Case cases[] = {
      {"Coins", [] { return SaveManager::GetCurrentSave().coins == 110; }},
      {"Extra Life", [] { return PlayerController::doubleLife; }},
      {"Coin Detector", [] { return CoinHelper::boosterActive; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    Played(10);
    LoadHub();
    EXPECT_FALSE(Shown("Capitalus/Exclamation")) << "the mark goes once the tutorial is over";
    Engine::Provide<AdHost>(std::make_unique<InstantAdHost>(AdHost::Result::Finished));
    Talk("Capitalus/Talk", "Capitalus");
    ASSERT_TRUE(Shown("Hub UI/Shop"));
    EXPECT_FALSE(Shown("GameManager/Canvas/Player UI"));
    Step(90);  // the ad manager finds a break ready
    Button* watch = scene().Find(Cat("Hub UI/Shop/Window/", c.card, "/Watch"))->GetComponent<Button>();
    ASSERT_TRUE(watch->interactable) << "usable once a break can start";
    watch->Press();
    Step(2);
    EXPECT_TRUE(c.granted());
    EXPECT_FALSE(Shown("Hub UI/Shop")) << "the shop closes with the reward";
    if (std::string(c.card) == "Coin Detector") {
      ASSERT_TRUE(Shown("Hub UI/Coin Detector Dialog"));
      scene().Find("Hub UI/Coin Detector Dialog/Window/Cancel")->GetComponent<Button>()->Press();
      EXPECT_FALSE(Shown("Hub UI/Coin Detector Dialog"));
    }
    EXPECT_TRUE(Shown("GameManager/Canvas/Player UI"));
    EngineTest::TearDown();
    SetUp();
  }
}

TEST_F(Merchants, CapitalosThanksAndOpensTheSupportPageShippedWithTheGameOrAPackagersOwn) {
  Played(0);
  LoadHub();
  std::vector<std::string> opened;
  Browser::SetOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  Talk("Donation/Talk", "Capitalos");
  ASSERT_TRUE(Shown("Hub UI/Donation"));
  auto* dialog = scene().Find("Hub UI/Donation")->GetComponent<DonationDialog>();
  ASSERT_NE(dialog, nullptr);
  // The page in the game's data, by its file:// address.
  const std::string page = Paths::AssetsDir() + dialog->localPage;
  std::string text;
  ASSERT_TRUE(Paths::ReadFile(page, text)) << page;
  EXPECT_NE(text.find("Report what goes wrong"), std::string::npos);
  scene().Find("Hub UI/Donation/Window/Support")->GetComponent<Button>()->Press();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Browser::FileURL(page));
  EXPECT_EQ(opened[0].rfind("file:///", 0), 0u) << opened[0];
  // A packager's web address, stored in the settings, comes first.
  Settings::SetString(DonationDialog::kSettingKey, "https://example.org/support");
  EXPECT_TRUE(dialog->OpenSupportPage());
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], "https://example.org/support");
  // A stored address that is not a web page is never handed to the opener:
  // the shipped page opens instead.
  for (const char* bad : {"file:///etc/passwd", "https://example.org/a b", "javascript:alert(1)"}) {
    SCOPED_TRACE(bad);
    Settings::SetString(DonationDialog::kSettingKey, bad);
    opened.clear();
    EXPECT_TRUE(dialog->OpenSupportPage());
    EXPECT_EQ(opened, std::vector<std::string>{Browser::FileURL(page)});
  }
  // Without the shipped page there is nothing to open.
  Settings::SetString(DonationDialog::kSettingKey, "");
  dialog->localPage = "support/missing.html";
  opened.clear();
  EXPECT_FALSE(dialog->OpenSupportPage());
  EXPECT_TRUE(opened.empty());
  scene().Find("Hub UI/Donation/Window/Close")->GetComponent<Button>()->Press();
  EXPECT_FALSE(Shown("Hub UI/Donation"));
  EXPECT_TRUE(Shown("GameManager/Canvas/Player UI"));
  Browser::SetOpener({});
}

TEST_F(Merchants, CapitalusShowsHisMarkOnTheFirstVisit) {
  SaveManager::GetCurrentSave().emptySave = false;  // the tutorial is still to come
  LoadHub();
  EXPECT_TRUE(Shown("Capitalus/Exclamation"));
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

// A hat won in the dressing room is worn wherever the bear shows: on the way
// out of the tent, after the trip into a level, and by its slot's bear on the
// title screen, once the save has been read back from the store.
TEST_F(Studio, AHatFromACaseIsWornInTheHubALevelAndOnTheTitle) {
  Played(75);
  LoadHub();
  OpenShop();
  const int prize = PositionOf(Rarity::Epic, (int)CType::Hat);
  const int id = CosmeticsManager::cosmeticList[(size_t)prize].unlockId;
  RunCase(prize);
  shop->CloseWinTab();
  shop->SwitchTab((int)CType::Hat);
  shop->Grid((int)CType::Hat)->Find(std::to_string(prize))->gameObject()->GetComponent<Button>()->Press();
  shop->Exit();
  auto worn = [&](GameObject* bear) {
    auto* look = bear ? bear->GetComponent<BearCosmetics>() : nullptr;
    return look ? look->shown(CType::Hat) : -1;
  };
  EXPECT_EQ(worn(PlayerController::instance->gameObject()), id) << "in the hub";
  Transform* slot = PlayerController::instance->transform()->Find("bear/head/cosmetic");
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->gameObject()->activeInHierarchy());
  EXPECT_EQ(slot->gameObject()->GetComponent<MeshRenderer>()->mesh, CosmeticsManager::cosmeticList[(size_t)prize].model);

  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("level_1", &err)) << err;
  Step(2);
  EXPECT_EQ(worn(PlayerController::instance->gameObject()), id) << "in a level";

  // A fresh start reads the stored record and dresses the slot's bear.
  const std::string stored = Settings::GetString(SaveManager::fileName);
  SaveManager::ResetStatics();
  ASSERT_EQ(Settings::GetString(SaveManager::fileName), stored);
  ASSERT_TRUE(SceneManager::LoadSceneNow("save_select", &err)) << err;
  Step(2);
  EXPECT_EQ(worn(scene().Find("Bears/Bear A")), id) << "slot A's bear on the title";
  EXPECT_EQ(worn(scene().Find("Bears/Bear B")), 0) << "an empty slot's bear wears nothing";
}

}  // namespace
}  // namespace bt
