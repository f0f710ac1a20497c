/*
 * Runs the hub level from the current save. On start, Arrive puts the bear and camera in place,
 * hides the bears not freed yet, builds the rows of the level dialog and sets out the earned
 * trophies. The dialogs are children of this object, reached by path, and opening or closing one
 * usually goes with hiding or showing the player's UI. InitLevelUI refills the same rows for
 * whichever level is asked for, and each row's button leads to that bear's leaderboard. The static
 * lastPlatform and respawnPoint carry the launch platform and the way back between hub visits.
 */
#include "game/meta/HubManager.h"
#include "game/meta/LeaderboardPanel.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Browser.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameManager.h"
#include "game/level/Teleport.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveData.h"
#include "game/save/SaveManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "game/text/LanguageManager.h"
#include "game/text/TranslateUI.h"

namespace bt {

BT_REGISTER(HubManager, Behaviour) {
  t.Needs("GameManager/Canvas/Player UI").Needs("Respawn Points");
  t.Field("normalRow", &HubManager::normalRow);
  t.Field("goldRow", &HubManager::goldRow);
  t.Field("bearCount", &HubManager::bearCount);
  t.Field("levelPreview", &HubManager::levelPreview);
  t.Field("trophy", &HubManager::trophy);
  t.Field("trophies", &HubManager::trophies);
  t.Field("speedrunHost", &HubManager::speedrunHost);
  t.Action("StartLevel", &HubManager::StartLevel);
  t.Action("CancelLevelStart", &HubManager::CancelLevelStart);
  t.Action("CancelShop", &HubManager::CancelShop);
  t.Action("CancelDonation", &HubManager::CancelDonation);
  t.Action("CloseDialog", &HubManager::CloseDialog);
  t.Action("HubIntroCinematic", &HubManager::HubIntroCinematic);
  t.Action("AskReplayIntro", &HubManager::AskReplayIntro);
  t.Action("CancelReplayIntro", &HubManager::CancelReplayIntro);
  t.Action("ReplayIntro", &HubManager::ReplayIntro);
  t.Action("OpenSpeedrunWebsite", &HubManager::OpenSpeedrunWebsite);
  // The action's argument arrives as text, so these two go through a lambda that turns it into a
  // number first.
  t.Action("InitLevelUI", [](HubManager& h, const std::string& a) { h.InitLevelUI(ParseActionInt(a, 1)); });
  t.Action("ShowBearLeaderboard", [](HubManager& h, const std::string& a) { h.ShowBearLeaderboard(ParseActionInt(a, -1)); });
}

namespace {

// This constant exists for the side effect of its initialiser, which hands ResetStatics to the
// engine's reset list; nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kWiring = [] {
  StaticReset::Add(&HubManager::ResetStatics);
  return true;
}();

// The bear's origin is the middle of its body; the hub's places are where
// its feet stand.
constexpr float kBearStandHeight = 0.93f;

// These helpers accept null, so callers can pass the result of a lookup straight in and a scene
// that lacks the object just skips the step.
void SetActive(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

void SetText(Transform* t, const std::string& text) {
  if (!t) return;
  if (auto* label = t->gameObject()->GetComponent<Text>()) label->text = text;
}

Transform* Child(Transform* t, int i) { return t && i >= 0 && i < t->childCount() ? t->GetChild(i) : nullptr; }

// The pose goes to the physics body as well as to the transform, so that the two agree about where
// the bear is. A player without a body still gets its transform moved.
void PlaceBear(PlayerController* p, const Vector3& at, const Quaternion& rot) {
  if (!p) return;
  if (p->body) {
    p->body->SetPosition(at);
    p->body->SetRotation(rot);
  }
  p->transform()->SetPositionAndRotation(at, rot);
}

}  // namespace

// The position in this table is the bear ID, so the order must stay level by level with eight
// bears each: level 2, bear 3 sits at index (2 - 1) * 8 + 2 = 10.
const std::array<const char*, HubManager::kBears> HubManager::leaderboardsIds = {
    GPGSIds::leaderboard_level_1__bear_1, GPGSIds::leaderboard_level_1__bear_2, GPGSIds::leaderboard_level_1__bear_3,
    GPGSIds::leaderboard_level_1__bear_4, GPGSIds::leaderboard_level_1__bear_5, GPGSIds::leaderboard_level_1__bear_6,
    GPGSIds::leaderboard_level_1__bear_7, GPGSIds::leaderboard_level_1__bear_8, GPGSIds::leaderboard_level_2__bear_1,
    GPGSIds::leaderboard_level_2__bear_2, GPGSIds::leaderboard_level_2__bear_3, GPGSIds::leaderboard_level_2__bear_4,
    GPGSIds::leaderboard_level_2__bear_5, GPGSIds::leaderboard_level_2__bear_6, GPGSIds::leaderboard_level_2__bear_7,
    GPGSIds::leaderboard_level_2__bear_8, GPGSIds::leaderboard_level_3__bear_1, GPGSIds::leaderboard_level_3__bear_2,
    GPGSIds::leaderboard_level_3__bear_3, GPGSIds::leaderboard_level_3__bear_4, GPGSIds::leaderboard_level_3__bear_5,
    GPGSIds::leaderboard_level_3__bear_6, GPGSIds::leaderboard_level_3__bear_7, GPGSIds::leaderboard_level_3__bear_8};

const char* HubManager::LeaderboardId(int bearID) {
  return bearID >= 0 && bearID < kBears ? leaderboardsIds[(size_t)bearID] : "";
}

std::string HubManager::BearName(int bearID) {
  if (bearID < 0 || bearID >= kBears) return "?";
  return LanguageManager::GetText(bearNames[(size_t)bearID]);
}

// Best times are hundredths of a second and gold times whole seconds, and 0 means no time yet, so
// it must not count as the fastest. With a gold time of 60, a best time of 5999 gives 59.99 and
// earns gold, while 6000 gives 60.0 and does not.
bool HubManager::IsGold(int bearID, int bestTime) {
  if (bearID < 0 || bearID >= kBears || bestTime == 0) return false;
  return bestTime / 100.0 < (double)goldTimes[(size_t)bearID];
}

// Statics outlive the hub object, so without this a fresh start could still point at an old
// platform or arrive at an old return point.
void HubManager::ResetStatics() {
  lastPlatform = Ref<LaunchPlateform>();
  respawnPoint = 0;
}

// ---- helpers ----

GameObject* HubManager::UIChild(const std::string& path) const {
  // The path is relative to this object, unlike the scene-wide Find used for the player, the bears
  // and the player's UI. The result is null when nothing is there.
  Transform* t = transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

void HubManager::SetPlayerUI(bool shown) const {
  Scene* s = gameObject()->scene();
  SetActive(s ? s->Find("GameManager/Canvas/Player UI") : nullptr, shown);
}

void HubManager::Focus(GameObject* go) const {
  if (go) EventSystem::current()->SetSelectedGameObject(go);
}

// ---- arrival ----

void HubManager::Start() { Arrive(); }

// The save's tutorial flag picks between two arrivals: the first-visit clearing, or the ordinary
// hub with an optional return point. What follows the branch is the same for both and depends only
// on the save.
void HubManager::Arrive() {
  Scene* s = gameObject()->scene();
  SaveGame& game = SaveManager::GetCurrentSave();
  PlayerController* player = PlayerController::Of(this);
  Camera* cam = Camera::main();
  const Vector3 stand(0, kBearStandHeight, 0);

  if (game.tutorial) {
    PlaceBear(player, kTutorialStart + stand, Quaternion::identity());
    if (cam) cam->transform()->SetPosition(kTutorialCamera);
    // During the tutorial the companion on the bear's back is hidden, since the one waiting in the
    // clearing is still to be met; HubIntroCinematic swaps them.
    SetActive(s->Find("Player/bear/body/vorire"), false);
    SetActive(UIChild("Holding Helper"), true);
    Report::SetString("hub_arrival", "tutorial");
  } else {
    SetActive(s->Find("Tutorial Arrow"), false);
    SetActive(s->Find("Capitalus/Exclamation"), false);
    // The companion rides on the bear once the tutorial is over; the one that
    // stands waiting in the first-visit clearing would be a second copy.
    SetActive(s->Find("tutorial_vorire"), false);
    GameObject* points = s->Find("Respawn Points");
    // Return points count from 1 and children from 0, so respawnPoint 3 takes the third child at
    // index 2. A missing parent or too high a number gives null and ends in the plain arrival
    // below, which leaves the bear and camera where the scene has them.
    Transform* point = respawnPoint != 0 && points ? Child(points->transform(), respawnPoint - 1) : nullptr;
    if (point) {
      const Quaternion rot = point->rotation();
      PlaceBear(player, point->position(), rot);
      // The offset is turned with the point, so the camera keeps the same place relative to the
      // bear whichever way the point faces: 2 up and 6 back along its own axes. With no rotation,
      // a point at (10, 0, 5) puts the camera at (10, 2, -1).
      if (cam) cam->transform()->SetPosition(point->position() + rot * Vector3(0, 2, -6));
      if (player) player->SetDash(rot * Vector3(0, 8, -6));
      Report::SetString("hub_arrival", Cat("level_", (int)respawnPoint));
    } else {
      if (respawnPoint != 0)
        Log::Warn(DebugName(), ": no respawn point ", (int)respawnPoint, " under \"Respawn Points\"; plain arrival");
      Report::SetString("hub_arrival", "plain");
    }
  }

  if (GameObject* bears = s->Find("Bears")) {
    Transform* t = bears->transform();
    // The child index under "Bears" is the bear ID, so the order of the children in the scene
    // matters. With bearCount 8 this covers IDs 0 to 23. An ID beyond the save's list counts as
    // not freed, and bears are only ever hidden here, never switched on.
    for (int id = 0; id < bearCount * 3; ++id)
      if (Transform* bear = Child(t, id))
        if (id >= (int)game.savedBears.size() || !game.savedBears[(size_t)id]) bear->gameObject()->SetActive(false);
  }

  BuildBearRows();
  PlaceTrophies();

  if (GameObject* coins = s->Find("GameManager/Canvas/Player UI/Coins UI/Text"))
    if (auto* label = coins->GetComponent<Text>()) label->text = Cat("x", game.coins);

  const int gold = game.GetGoldBearsCount();
  if (gold > 0) {
    PlayGamesManager::UnlockAchievement(GPGSIds::achievement_shinny);
    PlayGamesManager::SetAchievementValue(GPGSIds::achievement_midas_touch, gold, 20);
  }
  Report::SetInt("hub_freed_bears", game.GetSavedBearsCount());
  Report::SetInt("hub_trophies", gold);
}

// The rows of the level dialog: copies of the header row below it, whose
// texts the dialog fills; the copies keep their translators off so that
// opening the dialog does not put the header texts back.
void HubManager::BuildBearRows() {
  // Both Arrive and InitLevelUI call this, and the flag keeps the second call from adding another
  // set of rows. It is set only once the header is found, so a failed attempt can be tried again.
  if (rowsBuilt_) return;
  GameObject* table = UIChild("Start Level/BearInfo Table");
  Transform* header = table ? Child(table->transform(), 0) : nullptr;
  if (!header) {
    Log::Once(LogLevel::Warning, "hub-no-table", Cat(DebugName(), ": no \"Start Level/BearInfo Table\" with a header row"));
    return;
  }
  rowsBuilt_ = true;
  std::vector<TranslateUI*> translators;
  for (int i = 0; i < 3; ++i)
    if (Transform* cell = Child(header, i))
      if (auto* tr = cell->gameObject()->GetComponent<TranslateUI>()) translators.push_back(tr);
  // The translators are switched off on the header before it is copied, because a copy takes over
  // the enabled state; the loop at the end switches the header's own back on. Copying first would
  // leave the rows translating themselves.
  for (TranslateUI* tr : translators) tr->SetEnabled(false);
  for (int i = 0; i < bearCount; ++i) {
    GameObject* row = Instantiate(header->gameObject(), table->transform());
    if (!row) continue;
    row->SetName(Cat("Row ", i + 1));
    // Rows hang below the header in steps of 40: the first at -40, the eighth at -40 * 7 - 40 =
    // -320. Odd indices are white and even ones cream, so neighbours can be told apart.
    if (auto* rt = row->GetComponent<RectTransform>()) rt->SetAnchoredPosition(Vector2(0, -40.0f * i - 40));
    if (auto* image = row->GetComponent<Image>())
      image->color = i % 2 == 1 ? Color::white() : Color(0.97f, 0.97f, 0.86f, 1);
  }
  for (TranslateUI* tr : translators) tr->SetEnabled(true);
}

// Adds one cup for each gold time, as a child of its level's anchor. It does not look for cups
// already there, so a second call in the same hub would double them; Arrive calls it once.
void HubManager::PlaceTrophies() {
  if (!Alive(trophy)) return;
  const SaveGame& game = SaveManager::GetCurrentSave();
  for (size_t j = 0; j < trophies.size(); ++j) {
    Transform* anchor = trophies[j].get();
    if (!anchor) continue;
    for (int k = 0; k < kBearsPerLevel; ++k) {
      const int bear = (int)j * kBearsPerLevel + k;
      if (bear >= (int)game.bestTimes.size() || !IsGold(bear, game.bestTimes[(size_t)bear])) continue;
      // The half circle is cut into eight slices of 22.5 degrees and each cup stands in the middle
      // of its slice. Bear 0 is at 11.25 degrees, about (-2.94, 0, 0.59) from the anchor, and bear
      // 7 at 168.75 degrees, about (2.94, 0, 0.59). A bear without gold leaves its place empty.
      const float a = k * kPI / 8 + kPI / 16;
      const Vector3 at = anchor->position() + anchor->rotation() * Vector3(-kTrophyRadius * std::cos(a), 0,
                                                                           kTrophyRadius * std::sin(a));
      // The direction runs from the anchor to the cup, so each cup faces outward.
      GameObject* cup = Instantiate(trophy.get(), at, Quaternion::LookRotation(at - anchor->position(), Vector3::up()),
                                    anchor);
      if (cup) cup->SetName(Cat("Trophy ", bear));
    }
  }
}

void HubManager::Update() {
  GameObject* helper = UIChild("Holding Helper");
  if (!helper || !helper->activeSelf()) return;
  // The hub's canvas lies above the pause menu, the dialogue and the dialogs:
  // the hint steps aside while any of them is up (a dialog hides the player's
  // UI), so it never covers what the player is reading.
  Scene* s = gameObject()->scene();
  GameObject* playerUI = s ? s->Find("GameManager/Canvas/Player UI") : nullptr;
  const bool covered = GameManager::pause || CinematicManager::Running() || (playerUI && !playerUI->activeInHierarchy());
  // The hint is shrunk to nothing instead of being deactivated, because an inactive helper makes
  // this method return early and the hint could then never come back.
  helper->transform()->SetLocalScale(covered ? Vector3::zero() : Vector3::one());
  if (Input::GetButtonDown("Jump")) helper->SetActive(false);
}

// ---- the level dialog ----

void HubManager::InitLevelUI(int levelID) {
  // Level 3 passes because 3 * 8 = 24 bears exist; level 4 would need 32. The check protects the
  // table lookups below, which index by bear ID.
  if (levelID < 1 || levelID * kBearsPerLevel > kBears) {
    Log::Warn(DebugName(), ": no level ", levelID, " for the start dialog");
    return;
  }
  BuildBearRows();
  const SaveGame& game = SaveManager::GetCurrentSave();
  if (GameObject* preview = UIChild("Start Level/Preview"))
    if (auto* image = preview->GetComponent<Image>())
      if ((size_t)levelID <= levelPreview.size()) image->sprite = levelPreview[(size_t)levelID - 1];
  // The title gets a new language key and not a finished text, so its translator can supply the
  // words in the current language.
  if (GameObject* title = UIChild("Start Level/Title"))
    if (auto* tr = title->GetComponent<TranslateUI>()) tr->key = Cat("ui_level", levelID);

  // The tables hold eight bears per level; more rows would read the next
  // level's bears, or past the end.
  int rows = bearCount;
  if (rows > kBearsPerLevel) {
    Log::Once(LogLevel::Warning, "hub-bear-count",
              Cat(DebugName(), ": bearCount ", (int)bearCount, " is more than the ", kBearsPerLevel,
                  " bears of a level; the dialog shows ", kBearsPerLevel));
    rows = kBearsPerLevel;
  }
  // Until the level's coin door has been opened once, only its first bear
  // can be freed; the others say what they wait for.
  const size_t levelIndex = (size_t)levelID - 1;
  const bool doorOpened = levelIndex < game.coinDoors.size() && game.coinDoors[levelIndex];
  GameObject* table = UIChild("Start Level/BearInfo Table");
  for (int i = 0; table && i < rows; ++i) {
    // Child 0 is the header, so the row of bear i is child i + 1. Running out of rows ends the
    // loop.
    Transform* row = Child(table->transform(), i + 1);
    if (!row) break;
    // For level 2 and i = 2 this gives 1 * 8 + 2 = 10, the same ID that the save, the gold times
    // and the leaderboards use. Save lists that are too short read as not freed and no time.
    const int bear = (levelID - 1) * kBearsPerLevel + i;
    const bool saved = bear < (int)game.savedBears.size() && game.savedBears[(size_t)bear];
    const int best = bear < (int)game.bestTimes.size() ? game.bestTimes[(size_t)bear] : 0;
    const std::string unknown = i > 0 && !doorOpened ? "??? (" + LanguageManager::GetText("ui_door_bear") + ")" : "???";
    SetText(Child(row, 0), saved ? BearName(bear) : unknown);
    SetText(Child(row, 1), GameManager::HundredthsToTime(best, true));
    SetText(Child(row, 2), GameManager::SecondToTime((float)goldTimes[(size_t)bear], false));
    if (auto* image = row->gameObject()->GetComponent<Image>()) image->sprite = IsGold(bear, best) ? goldRow : normalRow;
    if (auto* button = row->gameObject()->GetComponent<Button>()) {
      // The rows are reused for every level, so the previous bear's listener has to go first;
      // otherwise one click would open several boards.
      button->onClick.calls.clear();
      button->onClick.RemoveAllListeners();
      // The listener holds a Ref and checks it, so a click after the hub is gone does nothing. The
      // bear ID is captured by value because the loop variable ends with each pass.
      Ref<HubManager> self = this;
      button->onClick.AddListener([self, bear] {
        if (self) self->ShowBearLeaderboard(bear);
      });
    }
  }
  const size_t level = (size_t)levelID - 1;
  if (GameObject* info = UIChild("Start Level/Info"))
    if (auto* label = info->GetComponent<Text>())
      label->text = LanguageManager::GetText("ui_bestcoins") + Cat(level < game.bestCoins.size() ? game.bestCoins[level] : 0) +
                    "/150";
  SetActive(UIChild("Start Level"), true);
  Focus(UIChild("Start Level/GO"));
}

void HubManager::StartLevel() {
  if (LaunchPlateform* pad = lastPlatform.get()) pad->StartPlatform();
}

// The Hive has a dialog of its own, so the platform last used decides which one to close. Without
// a platform it is the ordinary level dialog.
void HubManager::CancelLevelStart() {
  const bool hive = lastPlatform && lastPlatform->levelID == LaunchPlateform::kHive;
  SetActive(UIChild(hive ? "Hive" : "Start Level"), false);
  SetPlayerUI(true);
}

void HubManager::CancelShop() {
  SetActive(UIChild("Shop"), false);
  SetPlayerUI(true);
}

void HubManager::CancelDonation() {
  SetActive(UIChild("Donation"), false);
  SetPlayerUI(true);
}

void HubManager::CloseDialog(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return;  // a dialog of the hub's own canvas
  SetActive(UIChild(name), false);
  SetPlayerUI(true);
}

// ---- the end of the tutorial ----

void HubManager::HubIntroCinematic() {
  // Ends the tutorial state that Arrive set up: the waiting companion gives way to the one on the
  // bear, and clearing the save's flag makes the next arrival an ordinary one.
  Scene* s = gameObject()->scene();
  SetActive(s->Find("tutorial_vorire"), false);
  SetActive(s->Find("Player/bear/body/vorire"), true);
  SaveManager::GetCurrentSave().tutorial = false;
  GameObject* travel = s->Find("Intro Camera Travelling");
  if (travel)
    if (auto* anim = travel->GetComponent<Animation>()) anim->SetEnabled(true);
  if (CinematicManager* cm = CinematicManager::Of(this))
    cm->StartCinematic(Cinematic("", Vector3::zero(), Vector3::zero(), CameraController::CameraMode::Wait, kIntroFlight, ""));
  SetActive(UIChild("Logo"), false);
  // The bear is moved at once to (30, 15.93, -14.5), while the camera is away on its flight, so it
  // already stands in place when IntroCinematic brings the camera back.
  PlaceBear(PlayerController::Of(this), Vector3(30, 15, -14.5f) + Vector3(0, kBearStandHeight, 0),
            Quaternion::Euler(0, -90, 0));
  StartRoutine(IntroCinematic());
}


Routine HubManager::IntroCinematic() {
  Scene* s = gameObject()->scene();
  // Held as a Ref because the coroutine lives across many frames, in which the object may be
  // destroyed; each pass of the loop checks it again, and fetches the main camera anew for the
  // same reason.
  Ref<GameObject> travel = s->Find("Intro Camera Travelling");
  if (travel)
    if (auto* anim = travel->GetComponent<Animation>()) anim->Play();
  const float end = Time::time + kIntroFlight;
  while (Time::time < end) {
    Camera* cam = Camera::main();
    if (cam && travel) cam->transform()->SetPositionAndRotation(travel->transform()->position(), travel->transform()->rotation());
    // Waiting for the end of the frame lets the camera copy the travelling object's pose once per
    // frame until the flight time is over.
    co_await EndOfFrame();
  }
  SetActive(UIChild("Logo"), false);
  // (6, 2, 0) is the return-point offset (0, 2, -6) turned by the bear's -90 degrees, so play
  // resumes with the camera behind it.
  if (Camera* cam = Camera::main())
    if (PlayerController* p = PlayerController::Of(this))
      cam->transform()->SetPosition(p->transform()->position() + Vector3(6, 2, 0));
}

// ---- replaying the intro ----

void HubManager::AskReplayIntro() {
  SetActive(UIChild("Replay Dialog"), true);
  // Cancel gets the focus, so confirming without reading does not restart the intro.
  Focus(UIChild("Replay Dialog/Window/Cancel"));
  SetPlayerUI(false);
}

void HubManager::CancelReplayIntro() {
  SetActive(UIChild("Replay Dialog"), false);
  SetPlayerUI(true);
}

void HubManager::ReplayIntro() {
  // The scene is looked up before the save is touched; setting the tutorial flag first would leave
  // the player in a hub whose next arrival is the tutorial again.
  if (SceneManager::BuildIndexOf("intro") < 0) {
    Log::Warn(DebugName(), ": the scene 'intro' does not exist yet; staying in the hub");
    CancelReplayIntro();
    return;
  }
  SaveManager::GetCurrentSave().tutorial = true;
  SceneManager::LoadScene("intro");
}

// ---- web page and leaderboards ----

std::string HubManager::SpeedrunURL(int levelID) const {
  // Levels count from 1, so level 2 takes anchor index 1, "Snow_Valley". Levels beyond the anchors
  // give an empty string, on which OpenSpeedrunWebsite opens nothing.
  if (levelID < 1 || levelID > (int)speedrunAnchors.size()) return {};
  return speedrunHost + "/Brambleton#" + speedrunAnchors[(size_t)levelID - 1];
}

void HubManager::OpenSpeedrunWebsite() {
  const std::string url = lastPlatform ? SpeedrunURL(lastPlatform->levelID) : std::string();
  if (!url.empty()) Browser::OpenURL(url);
}

void HubManager::SetBearLeaderboard(int bearID, int time) {
  if (bearID < 0 || bearID >= kBears) return;
  PlayGamesManager::PostToLeaderboard(LeaderboardId(bearID), time);
}

// Asks the games service for the board and also opens the scene's own panel when there is one. The
// range check comes first because the table is indexed directly.
void HubManager::ShowBearLeaderboard(int bearID) {
  if (bearID < 0 || bearID >= kBears) return;
  PlayGamesManager::ShowLeaderboard(leaderboardsIds[(size_t)bearID]);
  if (Scene* s = gameObject()->scene())
    if (auto* board = s->Find<LeaderboardPanel>()) board->Show(bearID);
}

}  // namespace bt
