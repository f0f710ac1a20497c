// Zone cameras and the story intro, stepped headless: each zone takes the
// camera while the bear is inside and hands it back in Free mode; the intro
// plays its four shots in order, holds taps back while a shot or its lines
// run, and ends by asking for the hub with the tutorial flag set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/RenderSettings.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "game/camera/CameraController.h"
#include "game/camera/IntroCamera.h"
#include "game/camera/ZoneCameras.h"
#include "game/meta/CinematicManager.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using Mode = CameraController::CameraMode;
// Frame length at 60 frames per second, used below to turn seconds into a number of frames.
constexpr float kDt = 1.0f / 60.0f;

class ZoneCameras : public testing::EngineTest {
 protected:
  // The base fixture has to be set up first, because the headless systems are added on top of it
  // and each test then loads its scene into them.
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
  // The zone text is spliced in as the last entry of the objects array, so it may hold several
  // objects as long as commas separate them; the vehicle test relies on that. The bear starts at z
  // = -10, outside the zone, and the camera starts in mode 0, which the first test reads back as
  // Free.
  void Load(const std::string& zone) {
    LoadJson(R"({"name": "level_1", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6],
       "components": [{"type": "Camera"}, {"type": "CameraController", "mode": 0, "player": "Bear"}]},
      {"prefab": "game_manager", "name": "GameManager"},
      {"name": "Floor", "static": true, "position": [0, -0.5, 0], "scale": [80, 1, 80], "components": [{"type": "BoxCollider"}]},
      {"prefab": "bear", "name": "Bear", "position": [0, 0.93, -10]},
      {"name": "Focus", "position": [0, 5, 10]},
      {"name": "Torch", "components": [{"type": "Light", "lightType": 2, "range": 6}]},
      )" + zone + "]}",
             "level_1");
    Step(2);
  }
  // Moves the bear through its Rigidbody so that physics sees the jump, then runs three frames so
  // the zone can notice the entry or exit before the caller reads the camera.
  void PutBear(Vector3 p) {
    PlayerController::instance->GetComponent<Rigidbody>()->SetPosition(p);
    Step(3);
  }
  CameraController& Controller() { return *CameraController::main(); }
  Transform* Cam() { return Camera::main()->transform(); }
};

// The trigger is 6 x 3 x 6 around (0, 1.5, 0), so it covers -3 to 3 in x and z and 0 to 3 in
// height. The bear at (1, 0.93, 0.5) is inside, and at z = -10 it is well outside.
std::string Zone(const std::string& component) {
  return R"({"name": "Zone", "position": [0, 1.5, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [6, 3, 6]}, )" +
         component + "]}";
}

TEST_F(ZoneCameras, EachZoneTakesTheCameraInsideAndGivesItBackFreeOnLeaving) {
  struct Case {
    const char* name;
    std::string component;
    Mode inside;
    float multiplierInside;
  };
  // Only the side view changes the focus multiplier, to 2. The maze reports Fixed just like the
  // fixed point, so the mode alone does not tell those two apart.
  const Case cases[] = {
      {"fixed point", R"({"type": "FixCamera", "pos": [0, 8, -8]})", Mode::Fixed, 1},
      {"tower", R"({"type": "TowerCamera", "target": "Focus"})", Mode::Focus, 1},
      {"side view", R"({"type": "TowerCamera", "towerMode": false, "target": "Focus"})", Mode::Focus, 2},
      {"maze", R"({"type": "LabyrinthCamera", "torch": "Torch"})", Mode::Fixed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh load for each case puts the bear back outside and the camera back in Free, so no
    // case starts from what the one before left behind.
    Load(Zone(c.component));
    EXPECT_EQ(Controller().mode, Mode::Free);
    PutBear(Vector3(1, 0.93f, 0.5f));
    EXPECT_EQ(Controller().mode, c.inside);
    EXPECT_FLOAT_EQ(Controller().focusMultiplier, c.multiplierInside);
    PutBear(Vector3(0, 0.93f, -10));
    EXPECT_EQ(Controller().mode, Mode::Free);
    // For the side view this shows that the 2 set on entry is undone; for the others it shows that
    // the value stayed at 1.
    EXPECT_FLOAT_EQ(Controller().focusMultiplier, 1);
  }
}

TEST_F(ZoneCameras, TheFixedCameraSlidesToItsPointAndTheTowerFocusRisesWithTheBear) {
  Load(Zone(R"({"type": "FixCamera", "pos": [0, 8, -8]})"));
  PutBear(Vector3(0, 0.93f, 0));
  // Measured after the three frames of PutBear, when the camera may already be moving, so the
  // check compares two points of the same slide instead of assuming where it began.
  float before = (Cam()->position() - Vector3(0, 8, -8)).magnitude();
  Step(60);
  float after = (Cam()->position() - Vector3(0, 8, -8)).magnitude();
  EXPECT_LT(after, before * 0.6f) << "about a third of the way each second";

  // Tower mode keeps the focus on the tower's axis at the bear's height; the
  // side view follows the bear's x as well.
  for (bool towerMode : {true, false}) {
    SCOPED_TRACE(towerMode ? "tower" : "side view");
    Load(Zone(Cat(R"({"type": "TowerCamera", "towerMode": )", towerMode ? "true" : "false", R"(, "target": "Focus"})")));
    PutBear(Vector3(2, 0.93f, 1));
    // Focus was placed at y = 5, so finding it near the bear's height of 0.93 means the zone has
    // moved it.
    Vector3 focus = scene().Find("Focus")->transform()->position();
    Vector3 bear = PlayerController::instance->transform()->position();
    EXPECT_NEAR(focus.y, bear.y, 0.05f);
    // The bear stands at x = 2 and the zone at x = 0, so the two modes give clearly different
    // answers: 0 for the tower, about 2 for the side view.
    EXPECT_NEAR(focus.x, towerMode ? 0 : bear.x, 0.05f);
    // Depth is left alone in both modes: z keeps its placed value of 10 although the bear stands
    // at z = 1.
    EXPECT_EQ(focus.z, 10);
    EXPECT_EQ(Controller().focusTarget.get(), scene().Find("Focus")->transform());
  }
}

TEST_F(ZoneCameras, TheMazeShowsTheBearFromAboveWithATorchAndHoldsThroughACinematic) {
  Load(Zone(R"({"type": "LabyrinthCamera", "torch": "Torch",
                "torchColor": {"colorKeys": [{"color": "#FF8000", "time": 0}, {"color": "#FFD040", "time": 1}]}})"));
  auto* torch = scene().Find("Torch")->GetComponent<Light>();
  EXPECT_FALSE(torch->enabled()) << "dark until the bear comes in";
  PutBear(Vector3(1, 0.93f, 0.5f));
  Vector3 bear = PlayerController::instance->transform()->position();
  EXPECT_NEAR((Cam()->position() - (bear + LabyrinthCamera::kViewOffset)).magnitude(), 0, 0.3f);
  EXPECT_TRUE(torch->enabled());
  EXPECT_NEAR(torch->transform()->position().y, bear.y + LabyrinthCamera::kTorchHeight, 0.3f);
  // Both keys have full red, while green runs from 128/255 (about 0.50) to 208/255 (about 0.82).
  // These two bounds therefore hold wherever between the keys the torch is sampled.
  EXPECT_GT(torch->color.r, 0.99f);
  EXPECT_GT(torch->color.g, 0.45f) << "a colour from inside the gradient";

  // Leaving while a cinematic runs keeps the top view and the torch.
  CinematicManager::instance->StartCinematic({"", Vector3(), Vector3(), Mode::Wait, 5, ""});
  // The zone sees the exit while the cinematic is running and ignores it, so playerIn stays true
  // although the bear is gone.
  PutBear(Vector3(0, 0.93f, -10));
  EXPECT_TRUE(scene().Find("Zone")->GetComponent<LabyrinthCamera>()->playerIn);
  EXPECT_TRUE(torch->enabled());
  CinematicManager::instance->EndCinematic();
  EXPECT_EQ(Controller().mode, Mode::Fixed) << "given back as the cinematic found it";
  // That exit is not replayed when the cinematic ends, so the camera is still Fixed here. The bear
  // has to go in and come out once more, this time with no cinematic running, to free it.
  PutBear(Vector3(1, 0.93f, 0.5f));
  PutBear(Vector3(0, 0.93f, -10));
  EXPECT_EQ(Controller().mode, Mode::Free);
  EXPECT_FALSE(torch->enabled());
}

TEST_F(ZoneCameras, TheTowerCameraAlsoTakesAVehicleCarryingTheBear) {
  // The extra text closes nothing and opens with a comma, so both vehicles become siblings of the
  // zone. They share the Vehicle tag, collider and kinematic body; only the Quad has a child
  // tagged Player, and that is what tells a carried bear from an empty cart.
  Load(Zone(R"({"type": "TowerCamera", "target": "Focus"})") + R"(,
      {"name": "Quad", "tag": "Vehicle", "position": [0, 0.6, -12],
       "components": [{"type": "BoxCollider", "size": [1.2, 0.8, 1.8]}, {"type": "Rigidbody", "isKinematic": true}],
       "children": [{"name": "Seat", "tag": "Player"}]},
      {"name": "Cart", "tag": "Vehicle", "position": [4, 0.6, -12],
       "components": [{"type": "BoxCollider", "size": [1.2, 0.8, 1.8]}, {"type": "Rigidbody", "isKinematic": true}]})");
  auto* cart = scene().Find("Cart")->GetComponent<Rigidbody>();
  cart->SetPosition(Vector3(1, 0.6f, 0));
  Step(3);
  EXPECT_EQ(Controller().mode, Mode::Free) << "an empty vehicle is not the bear";
  // The cart leaves before the quad enters, so the change to Focus can only come from the quad.
  // The bear itself stays at z = -10 throughout.
  cart->SetPosition(Vector3(4, 0.6f, -12));
  auto* quad = scene().Find("Quad")->GetComponent<Rigidbody>();
  quad->SetPosition(Vector3(0, 0.6f, 0));
  Step(3);
  EXPECT_EQ(Controller().mode, Mode::Focus);
  quad->SetPosition(Vector3(0, 0.6f, -12));
  Step(3);
  EXPECT_EQ(Controller().mode, Mode::Free);
}

TEST(ColorGradient, BlendsBetweenItsKeysInTimeOrder) {
  ColorGradient g;
  EXPECT_EQ(g.Evaluate(0.5f), Color::white()) << "no keys: white";
  // The keys are given in reverse order, blue at 1 before red at 0, so a gradient that trusted the
  // list order would fail.
  g.colorKeys = {{Color(0, 0, 1, 1), 1}, {Color(1, 0, 0, 1), 0}};
  struct Case {
    float t;
    Color want;
  };
  // Times outside the keys take the nearest end: -1 gives red and 2 gives blue. At 0.25 the blend
  // is a quarter of the way from red to blue, so red is 0.75 and blue 0.25.
  for (const Case& c : {Case{-1, Color(1, 0, 0, 1)}, Case{0.25f, Color(0.75f, 0, 0.25f, 1)}, Case{2, Color(0, 0, 1, 1)}}) {
    Color got = g.Evaluate(c.t);
    EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.t;
    EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.t;
  }
}

// ---- the story intro ----

class Intro : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
  }
};

TEST_F(Intro, FourShotsWithTheirLinesThenTheHubWithTheTutorialFlag) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("intro", &err)) << err;
  // Cleared first, so that finding it true at the end proves the intro set it.
  SaveManager::GetCurrentSave().tutorial = false;
  // A tap every 0.4 s for a minute and a half: more than the intro needs.
  std::string events;
  // Each tap is a press followed 0.05 s later by a release, so the next one counts as a new press.
  // The separator is left out before the first pair to keep the list well formed.
  for (float t = 0.5f; t < 90; t += 0.4f) events += Cat(events.empty() ? "" : ", ", R"({"t": )", t,
                                                       R"(, "button": "Jump", "down": true}, {"t": )", t + 0.05f,
                                                       R"(, "button": "Jump", "down": false})");
  Replay(events);
  Step(1);
  // Held by Ref: the hub's load at the end removes the intro and its camera.
  Ref<IntroCamera> intro = Camera::main()->GetComponent<IntroCamera>();
  ASSERT_NE(intro, nullptr);
  ASSERT_EQ(intro->cinematics.size(), 4u);
  EXPECT_EQ(intro->cinematics[3][2].text, "intro_12");
  Ref<Animation> anim = Camera::main()->GetComponent<Animation>();

  std::vector<int> shots;
  // One flag per shot, overwritten on every frame, so what remains is the sky at the shot's last
  // frame and a change of light just after a cut does no harm.
  std::vector<bool> darkSky(4, false);
  std::vector<std::string> lines;
  int advancedWhileHeld = 0;
  int last = -1;
  bool done = false;
  // The limit matches the end of the taps, so an intro that gets stuck fails the test instead of
  // looping forever.
  while (Time::unscaledTime < 90 && !done) {
    // Read before the step, because the step may both finish the hold and handle a tap. Reading it
    // afterwards would miss a shot that moved on too early.
    bool held = CinematicManager::Running() || (anim && anim->isPlaying());
    int before = intro->currentScene;
    Step(1);
    // The end says so in the report, unless the hub (whose report starts
    // afresh) replaced the intro in the same frame.
    done = Report::Has("intro_done") || (!intro && SceneManager::GetActiveScene()->name() == "hub");
    // Once the hub has replaced the intro the Ref is empty, and currentScene below can no longer
    // be read.
    if (!intro) break;
    if (intro->currentScene != before && held) ++advancedWhileHeld;
    // The default of -1 equals the starting value of last, so nothing is recorded until the intro
    // reports its first shot.
    int shot = (int)Report::GetNumber("intro_shot", -1);
    if (shot != last) shots.push_back(last = shot);
    // "One night..." is told by moonlight; the other shots are by day.
    if (shot >= 0 && shot < 4) darkSky[(size_t)shot] = RenderSettings::ambientSkyColor.b < 0.4f;
    CinematicManager* cm = CinematicManager::instance;
    if (cm->isRunning && !cm->queue().empty() && !cm->queue()[cm->currentCinematic()].text.empty()) {
      const std::string& key = cm->queue()[cm->currentCinematic()].text;
      // A line stays up for many frames; comparing with the last key recorded stores it once,
      // while a line coming back later would still show up as an extra entry.
      if (lines.empty() || lines.back() != key) lines.push_back(key);
    }
  }
  ASSERT_TRUE(done) << "the intro never reached its end";
  EXPECT_EQ(shots, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(darkSky, (std::vector<bool>{false, true, false, false})) << "night in the second shot only";
  std::vector<std::string> want;
  for (int i = 1; i <= 12; ++i) want.push_back("intro_" + std::to_string(i));
  EXPECT_EQ(lines, want) << "every line in order, none skipped";
  EXPECT_EQ(advancedWhileHeld, 0) << "taps during a shot's move or its lines do not move on";
  EXPECT_TRUE(SaveManager::GetCurrentSave().tutorial);
  // The loop can stop just before or just after the scene change, so a pending load counts as much
  // as an active hub.
  const bool hubLoading = SceneManager::HasPendingLoad() || SceneManager::GetActiveScene()->name() == "hub";
  EXPECT_EQ(hubLoading, SceneManager::BuildIndexOf("hub") >= 0) << "the hub is loaded when the game has one";
}

TEST_F(Intro, TheSkipButtonAppearsAfterThreeSecondsAndGoesStraightToTheHub) {
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("intro", &err)) << err;
  GameObject* skip = SceneManager::GetActiveScene()->Find("Canvas/Skip");
  ASSERT_NE(skip, nullptr);
  // Together with the next step this brackets the three seconds: still hidden at about 2.8 s,
  // shown by about 3.2 s. The cast drops any part of a frame, which the margins absorb.
  Step((int)(2.8f / kDt));
  EXPECT_FALSE(skip->activeSelf());
  Step((int)(0.4f / kDt));
  EXPECT_TRUE(skip->activeSelf());
  SaveManager::GetCurrentSave().tutorial = false;
  // Calls the handler by name on the camera's object, so this covers what skipping does and not
  // the button's click.
  Camera::main()->gameObject()->SendMessage("LoadHub");
  EXPECT_TRUE(SaveManager::GetCurrentSave().tutorial);
}

}  // namespace
}  // namespace bt
