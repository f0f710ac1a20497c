// The bindings file, its fallback, and rebindings kept in the settings store.
#include <fstream>

#include "engine/input/InputInternal.h"
#include "tests/input/InputFixture.h"
#include "tests/io/TempDir.h"

namespace bt::testinput {
namespace {

// Covers where bindings come from: the shipped file, the built-in set that stands in for it, and
// player changes kept under "input.bindings" in Settings. Make is the point where file and store
// are read, so tests write the file, choose the store and start log capture before calling it.
// Drop followed by a reset of the static state and another Make plays the part of a restart.
class BindingsTest : public InputFixture {
 protected:
  static void Write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before Make
    // reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool Logged(const std::vector<std::string>& lines, const std::string& part) {
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  testio::TempDir dir;
};

TEST_F(BindingsTest, ShippedFileLoadsCleanlyWithEveryNamedInput) {
  Log::StartCapture();
  Make();
  auto lines = Log::StopCapture();
  // Any log line containing "input" counts as a complaint about the file. The first captured line
  // is printed on failure, with a guard because the list may be empty.
  EXPECT_FALSE(Logged(lines, "input")) << (lines.empty() ? "" : lines[0]);
  for (const char* n : {"Horizontal", "Vertical", "Jump", "Attack", "Camera", "RHorizontal", "RVertical", "Vehicle",
                        "Submit", "Cancel", "Pause"})
    EXPECT_TRUE(Input::HasInput(n)) << n;
  auto pause = Input::GetBinding("Pause").positive;
  EXPECT_NE(std::find(pause.begin(), pause.end(), "pad:start"), pause.end());
}

TEST_F(BindingsTest, BuiltInFallbackPlaysLikeTheShippedFile) {
  Make();
  auto builtin = input::BuiltinBindings();
  // Comparing the counts first catches an input that the file has and the built-in set lacks; the
  // loop catches differences the other way round.
  ASSERT_EQ(Input::Names().size(), builtin.size());
  for (auto& b : builtin) {
    SCOPED_TRACE(b.name);
    // Compares against the default binding, which a stored rebinding does not change.
    EXPECT_TRUE(input::SameBinding(Input::GetDefaultBinding(b.name), b));
  }
}

TEST_F(BindingsTest, InputLeftOutOfTheFileKeepsItsBuiltInBinding) {
  std::string path = dir / "input.json";
  // Names a single input, so everything else has to be filled in from the built-in set and
  // mentioned in the log.
  Write(path, R"({"inputs": [{"name": "Jump", "positive": ["key:k"]}]})");
  InputSystem::Config cfg;
  cfg.bindingsFile = path;
  Log::StartCapture();
  Make(cfg);
  auto lines = Log::StopCapture();
  EXPECT_TRUE(Logged(lines, "has no 'Pause'; it keeps its built-in binding"));
  EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:k"}));
  Key(SDL_SCANCODE_ESCAPE, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Pause"));
}

TEST_F(BindingsTest, BrokenFileFallsBackToBuiltInBindingsWithAMessage) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  // Pairs a kind of mistake with a fragment of the message it should give. The fragment names the
  // offending word or the remedy, so a general "file is bad" message would not pass.
  const Case cases[] = {
      {"not JSON", "{\"inputs\": [", "not valid JSON"},
      {"unknown key name", R"({"inputs": [{"name": "Jump", "positive": ["key:banana"]}]})", "unknown key 'banana'"},
      {"axis under positive", R"({"inputs": [{"name": "Jump", "positive": ["pad:leftx"]}]})", "put it under \"axes\""},
      {"button under axes", R"({"inputs": [{"name": "Jump", "axes": ["pad:south"]}]})", "put it under \"positive\""},
      {"unknown field", R"({"inputs": [{"name": "Jump", "positve": ["key:k"]}]})", "unknown field 'positve'"},
      {"listed twice", R"({"inputs": [{"name": "Jump"}, {"name": "Jump"}]})", "listed twice"},
      {"dead zone out of range", R"({"inputs": [{"name": "Jump", "dead": 1.5}]})", "dead must be"},
      {"no inputs", R"({"mouse_as_touch": true})", "no \"inputs\""},
      {"inverted key", R"({"inputs": [{"name": "Jump", "positive": ["-key:k"]}]})", "only stick and trigger"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir / "input.json";
    Write(path, c.text);
    InputSystem::Config cfg;
    cfg.bindingsFile = path;
    Log::StartCapture();
    Make(cfg);
    auto lines = Log::StopCapture();
    EXPECT_TRUE(Logged(lines, c.message)) << (lines.empty() ? "(nothing logged)" : lines[0]);
    // One bad entry rejects the whole file: Horizontal, which none of these texts mentions, must
    // exist and Jump must have its built-in controls.
    EXPECT_TRUE(Logged(lines, "built-in bindings"));
    EXPECT_TRUE(Input::HasInput("Horizontal"));
    EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:space", "pad:south"}));
  }
}

TEST_F(BindingsTest, RebindingIsStoredAndReloadedAfterARestart) {
  std::string store = dir / "settings.json";
  // The store has to be chosen before Make, so that the rebinding further down ends up in a file
  // the simulated restart can open.
  Settings::SetFile(store);
  Make();
  InputBinding b = Input::GetBinding("Jump");
  // Replaces the space key and keeps the pad button, so both a changed and an unchanged control go
  // through the store.
  b.positive = {"key:k", "pad:south"};
  ASSERT_TRUE(Input::SetBinding(b));
  Key(SDL_SCANCODE_K, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  Key(SDL_SCANCODE_K, false);

  // A fresh start: nothing in memory, the store read back from its file.
  Drop();
  // The input system is dropped first, then the static state it relied on is cleared. What Jump is
  // bound to afterwards can only come from the file.
  Engine::ResetForTests();
  Settings::ResetForTests();
  Settings::SetFile(store);
  Make();
  EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:k", "pad:south"}));
  // The default stays separate from the current binding; ResetBinding needs it to find the way
  // back.
  EXPECT_EQ(Input::GetDefaultBinding("Jump").positive, (std::vector<std::string>{"key:space", "pad:south"}));
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  EXPECT_FALSE(Input::GetButton("Jump"));
  Key(SDL_SCANCODE_SPACE, false);
  Key(SDL_SCANCODE_K, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));

  // Back to the default: the stored change goes away.
  Input::ResetBinding("Jump");
  // Jump was the sole change, so the key itself disappears instead of holding an empty list.
  EXPECT_FALSE(Settings::HasKey("input.bindings"));
  // A second restart shows that the removal reached the file as well as memory.
  Drop();
  Settings::ResetForTests();
  Settings::SetFile(store);
  Make();
  EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:space", "pad:south"}));
}

TEST_F(BindingsTest, MalformedRebindingIsRefusedAndChangesNothing) {
  Make();
  auto before = Input::GetBinding("Attack").positive;
  InputBinding b = Input::GetBinding("Attack");
  b.positive = {"key:banana"};
  std::string err;
  EXPECT_FALSE(Input::SetBinding(b, &err));
  EXPECT_NE(err.find("banana"), std::string::npos);
  // The bad control is found before anything is applied, so neither the live binding nor the store
  // changes.
  EXPECT_EQ(Input::GetBinding("Attack").positive, before);
  EXPECT_FALSE(Settings::HasKey("input.bindings"));
  InputBinding unknown;
  // The binding holds no bad control; it is refused because there is no input of that name to
  // rebind.
  unknown.name = "Fly";
  EXPECT_FALSE(Input::SetBinding(unknown, &err));
  // A leading minus inverts an axis and is part of a valid control name, while "leftz" names no
  // axis at all.
  EXPECT_TRUE(Input::IsValidControl("-pad:lefty"));
  EXPECT_FALSE(Input::IsValidControl("pad:leftz"));
}

TEST_F(BindingsTest, DamagedStoredBindingsFallBackToDefaults) {
  // The text breaks off inside a string, as after an interrupted write. It is stored before Make,
  // which is when it gets parsed.
  Settings::SetString("input.bindings", "[{\"name\": \"Jump\", \"positive\": [\"key:");
  Log::StartCapture();
  Make();
  auto lines = Log::StopCapture();
  EXPECT_TRUE(Logged(lines, "stored key bindings are damaged"));
  EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:space", "pad:south"}));
}

TEST_F(BindingsTest, MouseButtonsAndInvertedAxesFromTheFile) {
  std::string path = dir / "input.json";
  Write(path, R"({"mouse_as_touch": false, "inputs": [
      {"name": "Fire", "positive": ["mouse:1"]},
      {"name": "Climb", "axes": ["-pad:lefty"], "negative": ["key:s"]}]})");
  InputSystem::Config cfg;
  cfg.bindingsFile = path;
  Make(cfg);
  EXPECT_FALSE(Input::mouseAsTouch());
  // SDL's right button is number 1 in the bindings and in GetMouseButtonDown, although SDL counts
  // its own buttons differently.
  MouseButton(10, 10, true, SDL_BUTTON_RIGHT);
  Key(SDL_SCANCODE_S, true);
  Frame();
  EXPECT_TRUE(Input::GetButtonDown("Fire"));
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  // No pad is present, so the -1 comes from S, which is listed under "negative".
  EXPECT_EQ(Input::GetAxisRaw("Climb"), -1);
  // The game's own inputs that the file leaves out keep their built-in keys.
  EXPECT_EQ(Input::GetBinding("Jump").positive, (std::vector<std::string>{"key:space", "pad:south"}));
}

}  // namespace
}  // namespace bt::testinput
