// Localized text: lookups with the English fallback, the stored choice,
// TranslateUI refreshing on enable, and the checks of the language files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Assets.h"
#include "engine/core/SceneLoader.h"
#include "engine/io/Settings.h"
#include "engine/ui/Graphics.h"
#include "game/meta/HubManager.h"
#include "game/text/LanguageManager.h"
#include "game/text/LanguageService.h"
#include "game/text/TranslateUI.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

// A private assets folder with small language files.
class LangTest : public testing::EngineTest {
 protected:
  // Process id and test name make the folder unique, so test processes running side by side do not
  // share files. Anything left by an earlier run under the same name is removed first.
  void SetUp() override {
    EngineTest::SetUp();
    oldRoot = Assets::Root();
    dir = fs::temp_directory_path() / ("bt_lang_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Languages");
    Assets::SetRoot(dir.string());
    // The two files use different root and element names on purpose; only the key attribute and
    // the text matter to the lookup.
    Write("english",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lang>\n"
          "  <t key=\"ui_save\">Save</t>\n"
          "  <t key=\"ui_empty\">Empty</t>\n"
          "  <t key=\"two_lines\">first//second</t>\n"
          "  <t key=\"amp\">Fish &amp; chips</t>\n"
          "</lang>\n");
    // French lacks ui_empty, two_lines and amp, and alone holds boss. The fallback and validator
    // tests depend on exactly these differences.
    Write("french",
          "<root>\n"
          "  <s key=\"ui_save\">Sauvegarde</s>\n"
          "  <s key=\"boss\">雪怪 géant</s>\n"
          "</root>\n");
  }
  void TearDown() override {
    // The root is global, so it must be put back before the folder is deleted; later tests in the
    // same process read the shipped files through it.
    Assets::SetRoot(oldRoot);
    fs::remove_all(dir);
    EngineTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next line reads it. Binary mode keeps bytes and line ends as given. An existing file of that
  // name is replaced.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / "Languages" / (name + ".xml"), std::ios::binary) << text;
  }
  // With a null english list only the file's own structure is checked; with a list, keys missing
  // from the file are reported too.
  std::vector<std::string> Check(const std::string& name, const std::vector<std::string>* english) {
    std::vector<std::string> errors;
    LanguageManager::ValidateFile((dir / "Languages" / (name + ".xml")).string(), english, errors);
    return errors;
  }
  std::string oldRoot;
  fs::path dir;
};

TEST_F(LangTest, FirstLookupLoadsEnglishAndStoresTheChoice) {
  EXPECT_FALSE(Settings::HasKey("lang"));
  // Nothing has called Init or SetLanguage here, so the lookup itself has to load the language.
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "Save");
  EXPECT_TRUE(Engine::Get<LanguageService>().loaded);
  EXPECT_EQ(Settings::GetString("lang"), "english");
}

TEST_F(LangTest, LookupTable) {
  LanguageManager::SetLanguage("french");
  struct Case { const char* key; const char* text; } cases[] = {
      {"ui_save", "Sauvegarde"},            // translated
      {"ui_empty", "Empty"},                // missing in French: English
      {"boss", "雪怪 géant"},               // any script
      {"two_lines", "first\nsecond"},       // "//" is a line break
      {"amp", "Fish & chips"},
      {"The Turtle Golem", "The Turtle Golem"},  // in neither file: the key itself
      {"", ""},
  };
  // two_lines and amp come from the English file here, so this also shows that line breaks and XML
  // entities are handled for fallback text.
  for (const Case& c : cases) EXPECT_EQ(LanguageManager::GetText(c.key), c.text) << c.key;
}

TEST_F(LangTest, StoredChoiceIsLoadedOnceAtInit) {
  Settings::SetString("lang", "french");
  LanguageManager::Init();
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "Sauvegarde");
  // A second Init does not reload (the table stays as it is).
  Engine::Get<LanguageService>().texts["ui_save"] = "changed";
  LanguageManager::Init();
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "changed");
  // SetLanguage replaces the whole table and stores the new choice.
  EXPECT_TRUE(LanguageManager::SetLanguage("english"));
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "Save");
  // boss exists only in French, so once English is loaded the lookup finds nothing and returns the
  // key. A leftover French entry would show up here.
  EXPECT_EQ(LanguageManager::GetText("boss"), "boss");
  EXPECT_EQ(Settings::GetString("lang"), "english");
}

TEST_F(LangTest, UnusableLanguageFallsBackToEnglishAndIsNotStored) {
  // The root element is never closed, so the file does not parse, although the entry before the
  // error looks usable.
  Write("broken", "<root><s key=\"ui_save\">Kaputt</s>");
  Settings::SetString("lang", "french");
  // The four names stand for a missing file, a malformed one, a path and an empty name.
  // "../Languages/french" would lead to a file that exists, so it has to be refused for its form.
  for (const char* name : {"klingon", "broken", "../Languages/french", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LanguageManager::SetLanguage(name));
    // A refused language still leaves English loaded, even though SetLanguage returned false. The
    // stored "french" stays, so a failed switch does not overwrite the player's choice.
    EXPECT_EQ(LanguageManager::GetText("ui_save"), "Save");
    EXPECT_EQ(Settings::GetString("lang"), "french");
  }
}

TEST_F(LangTest, RepeatedKeyKeepsTheFirstAndOtherNodesAreSkipped) {
  Write("german",
        "<root>\n  <!-- note -->\n  <s key=\"ui_save\">Speichern</s>\n  <s key=\"ui_save\">Zweimal</s>\n"
        "  <s>no key</s>\n</root>\n");
  // Loading puts up with the comment, the repeat and the element without a key; the validator is
  // what reports them.
  EXPECT_TRUE(LanguageManager::SetLanguage("german"));
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "Speichern");
  EXPECT_EQ(LanguageManager::GetText("ui_empty"), "Empty");
}

TEST_F(LangTest, TranslateUIShowsItsKeyWhenEnabled) {
  Scene& s = NewScene();
  GameObject* go = s.CreateGameObject("Title");
  Text* text = go->AddComponent<Text>();
  // The object is inactive while the component is added, so the key is already set when enabling
  // triggers the first translation.
  go->SetActive(false);
  auto* tr = go->AddComponent<TranslateUI>();
  tr->key = "ui_save";
  go->SetActive(true);
  EXPECT_EQ(text->text, "Save");
  // The component keeps a pointer to the Text it found on its own object.
  EXPECT_EQ(tr->text, text);

  // A new key or language shows on the next enable or UpdateText.
  tr->key = "ui_empty";
  LanguageManager::SetLanguage("french");
  // Switching the language does not refresh labels already on screen; whoever changes it has to
  // re-enable them or call UpdateText.
  EXPECT_EQ(text->text, "Save");
  go->SetActive(false);
  go->SetActive(true);
  // French has no ui_empty, so this English text shows that the new key was picked up. The change
  // to "Sauvegarde" below shows the new language.
  EXPECT_EQ(text->text, "Empty");
  tr->key = "ui_save";
  tr->UpdateText();
  EXPECT_EQ(text->text, "Sauvegarde");

  // Without a text on its object it does nothing.
  GameObject* bare = s.CreateGameObject("Bare");
  auto* lonely = bare->AddComponent<TranslateUI>();
  lonely->key = "ui_save";
  lonely->UpdateText();
  EXPECT_EQ(lonely->text, nullptr);
}

TEST_F(LangTest, TranslateUIKeyIsSetFromSceneData) {
  LoadJson(R"({"name": "t", "objects": [{"name": "Label", "components": [
      {"type": "Text"}, {"type": "TranslateUI", "key": "two_lines"}]}]})");
  Step(1);
  EXPECT_EQ(scene().Find("Label")->GetComponent<Text>()->text, "first\nsecond");
}

TEST_F(LangTest, FileChecksNameFileAndLine) {
  std::vector<std::string> english;
  std::vector<std::string> errors;
  // The last argument collects the file's keys in file order. The list serves as the reference for
  // the other files, and its order decides the order of the missing-key errors.
  LanguageManager::ValidateFile((dir / "Languages/english.xml").string(), nullptr, errors, &english);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(english, std::vector<std::string>({"ui_save", "ui_empty", "two_lines", "amp"}));

  Write("bad_nodes", "<root>\n  <!-- c -->\n  <s key=\"a\">A</s>\n  <s key=\"a\">B</s>\n  <s>none</s>\n</root>\n");
  Write("malformed", "<root>\n  <s key=\"a\">A</x>\n</root>\n");
  struct Case { const char* file; const std::vector<std::string>* english; std::vector<std::string> expected; } cases[] = {
      {"french", &english,
       {"assets/Languages/french.xml:1: key \"ui_empty\" of English is missing",
        "assets/Languages/french.xml:1: key \"two_lines\" of English is missing",
        "assets/Languages/french.xml:1: key \"amp\" of English is missing"}},
      {"bad_nodes", nullptr,
       {"assets/Languages/bad_nodes.xml:1: only elements may appear under <root>",
        "assets/Languages/bad_nodes.xml:4: key \"a\" repeated",
        "assets/Languages/bad_nodes.xml:5: <s> has no \"key\" attribute"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Check(c.file, c.english), c.expected);
  }
  const auto bad = Check("malformed", nullptr);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].rfind("assets/Languages/malformed.xml:2:", 0), 0u) << bad[0];
}

TEST_F(LangTest, ValidatorRunsOverEveryLanguageFile) {
  Write("spanish", "<root>\n  <s key=\"ui_save\">Guardar</s>\n  <s key=\"ui_save\">Otra</s>\n</root>\n");
  std::vector<std::string> all = SceneLoader::ValidateAll();
  // ValidateAll returns the errors of all its checks together, so the test looks for single
  // messages and ignores the others.
  auto has = [&](const std::string& part) {
    for (auto& e : all)
      if (e.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("assets/Languages/spanish.xml:3: key \"ui_save\" repeated"));
  EXPECT_TRUE(has("assets/Languages/spanish.xml:1: key \"ui_empty\" of English is missing"));
  EXPECT_TRUE(has("assets/Languages/french.xml:1: key \"amp\" of English is missing"));
}

TEST_F(LangTest, ValidatorReportsTranslatedTextsNoLanguageHolds) {
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes" / "menu.json") << R"({"name": "menu", "objects": [
    {"name": "Canvas", "children": [
      {"name": "Known", "components": [{"type": "Text"}, {"type": "TranslateUI", "key": "boss"}]},
      {"name": "Raw", "components": [{"type": "Text"}, {"type": "TranslateUI", "key": "Are you sure?"}]}]}]})";
  std::vector<std::string> found;
  // Other complaints about this small folder are filtered out, so the count below covers this one
  // check.
  for (auto& e : SceneLoader::ValidateAll())
    if (e.find("no language file has the key") != std::string::npos) found.push_back(e);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0],
            "assets/scenes/menu.json: /objects/0/children/1/components/1/key: no language file has the key "
            "\"Are you sure?\" (object \"Canvas/Raw\")");
}

// The shipped files, in the real assets folder.
class ShippedLanguagesTest : public testing::EngineTest {};

TEST_F(ShippedLanguagesTest, EveryFileIsCompleteAndHoldsTheSystemKeys) {
  std::vector<std::string> english, errors;
  // English goes first because its key list is what every other language is compared with. All
  // errors gather in one list, so a failure prints every problem at once.
  LanguageManager::ValidateFile(Assets::PathOf("Languages/english.xml"), nullptr, errors, &english);
  const auto names = LanguageManager::Available();
  EXPECT_GE(names.size(), 3u);
  for (const auto& n : names)
    if (n != "english") LanguageManager::ValidateFile(Assets::PathOf("Languages/" + n + ".xml"), &english, errors);
  std::string all;
  for (auto& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;

  const char* keys[] = {"ui_returntotitle", "ui_save", "ui_empty", "ui_bears_saved", "ui_coins", "cage_help",
                        "ui_freed", "ui_time", "ui_gold_time", "ui_coin_count", "ui_new_best", "sign_help",
                        "ui_bestcoins", "ui_music", "ui_sfx_volume", "ui_quality", "ui_quality0", "ui_quality1",
                        "ui_quality2", "ui_quality3", "ui_camera_sensitivity", "ui_framerate", "The Guardian",
                        "The Turtle Golem", "雪怪", "intro_1", "intro_12", "ui_restart_question", "ui_hub_question",
                        "ui_quit_question", "ui_loading"};
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    LanguageManager::SetLanguage(n);
    for (const char* k : keys) {
      // GetText falls back to English or to the key itself, so a non-empty result alone would not
      // prove that the key is there. Looking into the table does.
      EXPECT_TRUE(Engine::Get<LanguageService>().texts.count(k)) << k;
      EXPECT_FALSE(LanguageManager::GetText(k).empty()) << k;
    }
  }
  LanguageManager::SetLanguage("chinese");
  EXPECT_EQ(LanguageManager::GetText("ui_save"), "存档");
  EXPECT_EQ(LanguageManager::GetText("ui_quit_question"), "退出游戏？");
}

// The caged bears' names and the levels' names come from the language files:
// a Chinese name in an English game, or "The Forest" for Turtle Village, is a fault.
TEST(LanguageTexts, BearAndLevelNamesFollowTheLanguage) {
  struct Case {
    const char* language;
    const char* bear0;
    const char* bear23;
    const char* level1;
  } cases[] = {
      {"english", "Theo", "Ramses", "Level 1: Turtle Village"},
      {"french", "Théo", "Ramsès", "Niveau 1 : Village des Tortues"},
      {"chinese", "西奥", "拉美西斯", "第一关：乌龟村"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // An assertion rather than an expectation, since a failed load falls back to English and every
    // comparison below would then mislead.
    ASSERT_TRUE(LanguageManager::SetLanguage(c.language));
    EXPECT_EQ(HubManager::BearName(0), c.bear0);
    EXPECT_EQ(HubManager::BearName(23), c.bear23);
    EXPECT_EQ(LanguageManager::GetText("ui_level1"), c.level1);
    // No name may equal its entry in bearNames, so a bear whose translation is missing cannot pass
    // by showing that raw entry.
    for (int i = 0; i < HubManager::kBears; ++i) EXPECT_NE(HubManager::BearName(i), HubManager::bearNames[(size_t)i]) << i;
  }
  // Index 23 still has a name, while 24 is past the end and gives "?" instead of reading beyond
  // the table.
  EXPECT_EQ(HubManager::BearName(24), "?");
}

}  // namespace
}  // namespace bt
