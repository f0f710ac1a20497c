// The options page: each option's control stores its value under its key and
// applies it, and a panel opened later reads it back; first-start defaults;
// damaged stored values; the intro scene's defaults; the vehicle-control
// switches in a scene with a game manager.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Scene.h"
#include "engine/core/Log.h"
#include "engine/io/Settings.h"
#include "engine/platform/Display.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/level/VehicleController.h"
#include "engine/input/Input.h"
#include "game/meta/KeyRebinder.h"
#include "game/meta/MainMenuController.h"
#include "game/meta/SettingsManager.h"
#include "game/meta/VorireTipTrigger.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"
#include "game/services/SettingsService.h"

namespace bt {
namespace {

// Prefixes of the two pages that hold the same rows: the title page in save_select and the pause
// menu's page in playground. Both end in a slash, so a row's name can be appended directly to make
// a path for Find.
const std::string kTitle = "Canvas/Options/Panel/Viewport/Content/";
const std::string kPause = "GameManager/Canvas/Player UI/Pause Menu/Options/Panel/Viewport/Content/";

class Options : public testing::EngineTest {
 protected:
  // The base fixture comes first, then the headless systems, and "started" is stored before a test
  // opens a scene, so the panels find it there when they load.
  void SetUp() override {
    EngineTest::SetUp();
    testing::CreateHeadlessSystems();
    Settings::SetInt("started", 1);
  }
  // Loads the scene afresh and runs one step so its components can start. Objects looked up before
  // the call belong to the previous scene, so callers must find them again. ASSERT_TRUE leaves
  // only this helper, not the calling test.
  void Open(const char* name = "save_select") {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow(name, &err)) << err;
    Step(1);
  }
  // Uses EXPECT because gtest's fatal ASSERT macros cannot be used in a function that returns a
  // value. A missing row is reported with its full path and comes back as null.
  GameObject* Entry(const std::string& prefix, const std::string& path) {
    GameObject* go = scene().Find(prefix + path);
    EXPECT_NE(go, nullptr) << prefix + path;
    return go;
  }
  // Counts by each object's own active flag, not its parents'. A scene without the tag also gives
  // 0.
  int ActiveCount(const char* tag) {
    int n = 0;
    for (GameObject* go : scene().allObjects())
      if (go->tag() == tag && go->activeSelf()) ++n;
    return n;
  }
};

// Stored values carry over from row to row. Where a key appears twice, as "shadows" does with 3
// and then 0, the second row has to overwrite a value that is already stored.
TEST_F(Options, EachControlStoresAndAppliesItsValueAndALaterPanelReadsItBack) {
  struct Case {
    const char* entry;
    const char* key;
    float value;  // a slider's value; for a switch 0 or 1
    // A std::function rather than a plain function pointer, because the Flowers and Birds rows
    // capture the fixture to count objects in the current scene. Rows that just return true test
    // storing and reading back alone.
    std::function<bool()> applied;
  };
  // The stored number is the control's position, not the applied value: music 35 becomes a volume
  // of 0.35, sensitivity 0 becomes 0.5, and frame rate 0 and 1 become 30 and 60. Keys may differ
  // from the row's name, as Fast Restart's "speedrunMode" does.
  const Case cases[] = {
      {"Quality", "shadows", 3, [] { return QualitySettings::shadowQuality == 3; }},
      {"Quality", "shadows", 0, [] { return QualitySettings::shadowQuality == 0 && QualitySettings::renderScale < 1; }},
      {"Music Volume", "music", 35, [] { return std::abs(Engine::Get<SettingsService>().musicVolume - 0.35f) < 1e-6f; }},
      {"SFX Volume", "sfx", 60, [] { return std::abs(Engine::Get<SettingsService>().sfxVolume - 0.6f) < 1e-6f; }},
      {"Flowers", "showFlowers", 0, [this] { return ActiveCount("Flowers") == 0; }},
      {"Birds", "showBirds", 0, [this] { return ActiveCount("Birds") == 0; }},
      {"Timer", "showTimer", 1, [] { return true; }},
      {"Key Help", "keyHelp", 0, [] { return true; }},
      {"Hide Inputs", "hideInputs", 1, [] { return true; }},
      {"Fast Restart", "speedrunMode", 1, [] { return Engine::Get<SettingsService>().fastRestart; }},
      {"Vorire Tips Toggle", "vorireTips", 0, [] { return !Engine::Get<SettingsService>().companionTips; }},
      {"Eye Rest", "eyeRest", 1, [] { return true; }},
      {"Camera Sensitivity", "cameraSensitivity", 2, [] { return Engine::Get<SettingsService>().cameraDragSensitivity == 2; }},
      {"Camera Sensitivity", "cameraSensitivity", 0, [] { return Engine::Get<SettingsService>().cameraDragSensitivity == 0.5f; }},
      {"Framerate", "framerate", 0, [] { return Display::targetFrameRate == 30; }},
      {"Framerate", "framerate", 1, [] { return Display::targetFrameRate == 60; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " = " + std::to_string(c.value));
    Open();
    GameObject* go = Entry(kTitle, c.entry);
    ASSERT_NE(go, nullptr);
    if (auto* s = go->GetComponent<Slider>()) s->SetValue(c.value);
    else go->GetComponent<Toggle>()->SetIsOn(c.value != 0);
    // The fallback of -1 keeps a missing key apart from a stored 0. The cast means that case
    // values must be whole numbers.
    EXPECT_EQ(Settings::GetInt(c.key, -1), (int)c.value);
    EXPECT_TRUE(c.applied());
    // A new panel shows the stored value and applies it again.
    Open();
    go = Entry(kTitle, c.entry);
    if (auto* s = go->GetComponent<Slider>()) EXPECT_EQ(s->value(), c.value);
    else EXPECT_EQ(go->GetComponent<Toggle>()->isOn(), c.value != 0);
    // For flowers and birds this counts the objects of the newly loaded scene, so the panel must
    // have switched them off again from the stored value.
    EXPECT_TRUE(c.applied()) << "applied again by the new panel";
  }
}

// No option is stored beforehand, so opening the page has to write the defaults itself. The -1
// fallback makes a key that was not written fail even where its default is 0.
TEST_F(Options, TheFirstStartStoresTheDefaultsAndLabelsThem) {
  Open();
  const std::pair<const char*, int> stored[] = {{"shadows", 1}, {"music", 100}, {"sfx", 100}, {"cameraSensitivity", 1},
                                                {"framerate", 2}, {"showFlowers", 1}, {"showBirds", 1}, {"showTimer", 0},
                                                {"keyHelp", 1}, {"hideInputs", 0}, {"speedrunMode", 0}, {"vorireTips", 1}};
  for (auto& [key, value] : stored) EXPECT_EQ(Settings::GetInt(key, -1), value) << key;
  EXPECT_EQ(Display::targetFrameRate, -1) << "level 2 leaves the frame rate free";
  EXPECT_EQ(Entry(kTitle, "Quality/Label")->GetComponent<Text>()->text, "Quality : Medium");
  EXPECT_EQ(Entry(kTitle, "Music Volume/Label")->GetComponent<Text>()->text, "Music : 100%");
  EXPECT_EQ(Entry(kTitle, "Framerate/Label")->GetComponent<Text>()->text, "Frame rate : unlimited");
  // Sensitivity 2 takes the label of quality level 3.
  Entry(kTitle, "Camera Sensitivity")->GetComponent<Slider>()->SetValue(2);
  EXPECT_EQ(Entry(kTitle, "Camera Sensitivity/Label")->GetComponent<Text>()->text, "Camera sensitivity : Ultra");
}

// Three kinds of damage: text where a number belongs, a number above the volume's 100, and a
// fraction for a switch. Each key must read as its default afterwards, the same values as on a
// first start.
TEST_F(Options, DamagedStoredValuesFallBackToTheDefaults) {
  Settings::SetString("shadows", "ultra");
  Settings::SetInt("music", 250);
  Settings::SetFloat("showFlowers", 0.5f);
  // Capture has to begin before the scene loads, because the panel reads the stored values while
  // Open runs.
  Log::StartCapture();
  Open();
  const auto lines = Log::StopCapture();
  EXPECT_EQ(Settings::GetInt("shadows", -1), 1);
  EXPECT_EQ(Settings::GetInt("music", -1), 100);
  EXPECT_EQ(Settings::GetInt("showFlowers", -1), 1);
  int mentions = 0;
  // Each line containing the key adds 1, however often the key occurs in it. The quotes in the
  // search keep other uses of the word from counting.
  for (const std::string& l : lines) mentions += l.find("\"shadows\"") != std::string::npos;
  EXPECT_EQ(mentions, 1) << "one line for the damaged key";
}

TEST_F(Options, FastRestartStaysOffInASpeedrunButIsStored) {
  Open();
  SaveManager::speedrunSave = true;
  Entry(kTitle, "Fast Restart")->GetComponent<Toggle>()->SetIsOn(true);
  EXPECT_EQ(Settings::GetInt("speedrunMode"), 1);
  EXPECT_FALSE(Engine::Get<SettingsService>().fastRestart);
  // The flag is static and outlives the scene, so it is put back for later tests. The checks above
  // are EXPECTs, which let the test run on to this line even when they fail.
  SaveManager::speedrunSave = false;
}

TEST_F(Options, VehicleControlsMoveThePedalsInPlayAndDoNothingOnTheTitle) {
  Open();
  // The page is shown before the switch is thrown, so the missing game manager is the reason
  // nothing gets stored, not a hidden page.
  scene().Find("Menu Manager")->GetComponent<MainMenuController>()->ShowOptions(true);
  Entry(kTitle, "Vehicle Controls/Swapped")->GetComponent<Toggle>()->SetIsOn(true);
  EXPECT_FALSE(Settings::HasKey("vehicleControls")) << "no game manager: nothing changes or is stored";

  Open("playground");
  // Looks the button group up on each call, so it reads the current position after every switch.
  auto x = [&](const char* group) {
    return scene().Find(std::string("GameManager/Canvas/Player UI/Vehicle Inputs/") + group)->GetComponent<RectTransform>()->anchoredPosition().x;
  };
  // The switches work as a group while the page is on screen.
  GameManager::instance->Pause();
  GameManager::instance->ShowOptions(true);
  Entry(kPause, "Vehicle Controls/Swapped")->GetComponent<Toggle>()->SetIsOn(true);
  EXPECT_EQ(Settings::GetInt("vehicleControls"), 1);
  EXPECT_EQ(x("Horizontal"), 840);
  EXPECT_EQ(x("Vertical"), -840);
  EXPECT_FALSE(VehicleController::gyroControls);
  // Tilt follows Swapped on purpose: the buttons stand at 840 at this point, so a reset to 0 would
  // show. Classic then brings both groups back to 0.
  Entry(kPause, "Vehicle Controls/Tilt")->GetComponent<Toggle>()->SetIsOn(true);
  EXPECT_TRUE(VehicleController::gyroControls);
  EXPECT_EQ(x("Horizontal"), 840) << "tilt leaves the buttons where they are";
  Entry(kPause, "Vehicle Controls/Classic")->GetComponent<Toggle>()->SetIsOn(true);
  EXPECT_EQ(x("Horizontal"), 0);
  EXPECT_EQ(x("Vertical"), 0);
  // The pause menu's page reads the choice back.
  Settings::SetInt("vehicleControls", 2);
  // The stored 2 stands for Tilt, as 1 did for Swapped. The page is not shown this time, so both
  // the switch and the steering mode must be set by loading alone.
  Open("playground");
  EXPECT_TRUE(Entry(kPause, "Vehicle Controls/Tilt")->GetComponent<Toggle>()->isOn());
  EXPECT_TRUE(VehicleController::gyroControls);
}

TEST_F(Options, ThePauseMenuPageServesTheSameOptions) {
  Open("playground");
  // The slider works while the page is still hidden, unlike the grouped vehicle switches, which
  // need it on screen.
  Entry(kPause, "Music Volume")->GetComponent<Slider>()->SetValue(40);
  EXPECT_EQ(Settings::GetInt("music"), 40);
  EXPECT_FLOAT_EQ(Engine::Get<SettingsService>().musicVolume, 0.4f);
  // Its back button returns to the pause menu's main page.
  GameManager::instance->Pause();
  // The page must be open before the button is pressed, otherwise the check that it has closed
  // would prove nothing.
  GameManager::instance->ShowOptions(true);
  scene().Find("GameManager/Canvas/Player UI/Pause Menu/Options/Ok")->GetComponent<Button>()->Press();
  EXPECT_FALSE(scene().Find("GameManager/Canvas/Player UI/Pause Menu/Options")->activeSelf());
}

TEST_F(Options, TheIntroAppliesStoredValuesWithItsOwnDefaults) {
  Scene& s = NewScene("intro");
  GameObject* flower = s.CreateGameObject("Flower");
  flower->SetTag("Flowers");
  // The flower is created and tagged before the first step, so the manager finds it when it
  // starts. The test never sets the intro flag; the manager has to raise it itself.
  auto* options = s.CreateGameObject("Options")->AddComponent<SettingsManager>();
  Step(1);
  EXPECT_TRUE(options->intro);
  EXPECT_FALSE(flower->activeSelf()) << "flowers are off when nothing is stored";
  // Here the volumes default to 0 rather than the title page's 100, while shadows keep the same
  // default of 1.
  EXPECT_EQ(Settings::GetInt("music", -1), 0);
  EXPECT_EQ(Settings::GetInt("sfx", -1), 0);
  EXPECT_EQ(Settings::GetInt("shadows", -1), 1);
  EXPECT_FALSE(Settings::HasKey("showTimer")) << "the timer is not an intro option";
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

TEST_F(Options, AControlsRowTakesTheNextKeyOrPadButtonAndEscapeCancels) {
  Open();
  scene().Find("Menu Manager")->GetComponent<MainMenuController>()->ShowOptions(true);
  auto* jump = scene().Find(kTitle + "Rebind Jump")->GetComponent<KeyRebinder>();
  const InputBinding defaults = Input::GetDefaultBinding("Jump");
  jump->Listen();
  Step(1);
  Replay(R"({"t": 0.1, "key": "k", "down": true}, {"t": 0.15, "key": "k", "down": false})");
  // Twenty steps at 60 per second are about 0.33 s, enough for the replayed press at 0.1 s and the
  // release at 0.15 s.
  Step(20);
  EXPECT_FALSE(jump->listening());
  std::vector<std::string> expected = {"key:k"};
  // Searching backwards from position 0 can match only at the start, so this keeps the bindings
  // that begin with "pad:". They follow the new key in their old order, and the comparison below
  // depends on that order.
  for (const std::string& c : defaults.positive)
    if (c.rfind("pad:", 0) == 0) expected.push_back(c);
  EXPECT_EQ(Input::GetBinding("Jump").positive, expected) << "a key replaces the keys, the pad button stays";
  EXPECT_TRUE(Settings::HasKey("input.bindings"));
  EXPECT_NE(jump->label->text.find("K"), std::string::npos) << jump->label->text;

  jump->Listen();
  Step(1);
  Replay(R"({"t": 0.1, "key": "escape", "down": true}, {"t": 0.15, "key": "escape", "down": false})");
  Step(20);
  EXPECT_FALSE(jump->listening());
  EXPECT_EQ(Input::GetBinding("Jump").positive, expected) << "Escape changes nothing";

  scene().Find(kTitle + "Reset Controls")->GetComponent<Button>()->Press();
  EXPECT_EQ(Input::GetBinding("Jump").positive, defaults.positive);
}

// The rows name the keys and mouse buttons in the game's language, and follow
// a language chosen on the page at once.
TEST_F(Options, ControlRowsNameTheirKeysInTheLanguageAndFollowASwitch) {
  Open();
  scene().Find("Menu Manager")->GetComponent<MainMenuController>()->ShowOptions(true);
  auto* attack = scene().Find(kTitle + "Rebind Attack")->GetComponent<KeyRebinder>();
  auto* camera = scene().Find(kTitle + "Rebind Camera")->GetComponent<KeyRebinder>();
  Step(1);
  EXPECT_EQ(attack->label->text, "Attack : J, Left Ctrl, X, Right mouse button, Pad X");
  EXPECT_NE(camera->label->text.find("Middle mouse button"), std::string::npos) << camera->label->text;
  // No step follows, so the labels must be rewritten within this call.
  scene().Find("Canvas")->GetComponent<SettingsManager>()->ChangeLanguage("french");
  EXPECT_EQ(attack->label->text, "Attaquer : J, Ctrl gauche, X, Clic droit, Manette X");
  EXPECT_EQ(KeyRebinder::Prompt("Jump", DeviceKind::KeyboardMouse), "[Espace]");
}

// Keyboard and pad players get prompts for the device they used last, from
// the bindings in force; touch players get none (the buttons are on screen).
TEST_F(Options, ButtonPromptsFollowTheDeviceAndTheBindings) {
  struct Case {
    const char* input;
    DeviceKind device;
    const char* prompt;
  } cases[] = {
      {"Jump", DeviceKind::KeyboardMouse, "[Space]"}, {"Attack", DeviceKind::KeyboardMouse, "[J]"},
      {"Jump", DeviceKind::Gamepad, "(A)"},           {"Attack", DeviceKind::Gamepad, "(X)"},
      {"Pause", DeviceKind::Gamepad, "(Start)"},      {"Jump", DeviceKind::Touch, ""},
      {"NoSuchInput", DeviceKind::KeyboardMouse, ""},
  };
  // A prompt names just the first binding for the device: Attack has several keys but gives [J].
  // Keys stand in square brackets and pad buttons in round ones; an unknown input gives an empty
  // text.
  for (const Case& c : cases)
    EXPECT_EQ(KeyRebinder::Prompt(c.input, c.device), c.prompt) << c.input << " " << (int)c.device;
  // This is a copy, so changing it has no effect until SetBinding accepts it. The prompts must
  // then follow at once, without a step or an open page.
  InputBinding jump = Input::GetBinding("Jump");
  jump.positive = {"key:k", "pad:east"};
  ASSERT_TRUE(Input::SetBinding(jump));
  EXPECT_EQ(KeyRebinder::Prompt("Jump", DeviceKind::KeyboardMouse), "[K]");
  EXPECT_EQ(KeyRebinder::Prompt("Jump", DeviceKind::Gamepad), "(B)");
}

}  // namespace
}  // namespace bt
