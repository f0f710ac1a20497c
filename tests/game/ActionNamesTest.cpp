// Action names are strings: one misspelt on either side does nothing. Every
// name the game's code sends (messages, delayed calls, actions run by name,
// the cinematic manager's end actions) and every end action or lever action
// in the scene data is registered by some type; and a message nobody takes
// says so once, naming the object and the behaviour that sent it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Type.h"
#include "game/level/Lever.h"
#include "game/meta/CinematicManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {

// Sends one message from its Update, every frame.
class MessageSender : public Behaviour {
  BT_COMPONENT(MessageSender)
 public:
  std::string action;
  Ref<GameObject> target;
  void Update() override {
    if (GameObject* t = target.get()) t->SendMessage(action);
  }
};
BT_REGISTER(MessageSender, Behaviour) {
  t.Field("action", &MessageSender::action);
  t.Field("target", &MessageSender::target);
}

namespace {

namespace fs = std::filesystem;
const std::string kSource = BRAMBLETON_SOURCE_DIR;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool AnyTypeHas(const std::string& action) {
  for (const TypeInfo* t : TypeRegistry::All())
    if (t->FindAction(action)) return true;
  return false;
}

struct Use {
  std::string where, name;
};

// Every `pattern` match's first group in the files below `dir` with one of `exts`, with file:line.
std::vector<Use> Scan(const std::string& dir, const std::set<std::string>& exts, const std::regex& pattern) {
  std::vector<Use> out;
  for (auto& e : fs::recursive_directory_iterator(kSource + "/" + dir)) {
    if (!exts.count(e.path().extension().string())) continue;
    std::istringstream in(ReadAll(e.path()));
    int line = 0;
    for (std::string text; std::getline(in, text);) {
      ++line;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.push_back({fs::relative(e.path(), kSource).string() + ":" + std::to_string(line), (*it)[1].str()});
    }
  }
  return out;
}

TEST(ActionNames, EveryNameTheCodeSendsIsRegisteredBySomeType) {
  const std::regex sends(
      R"re(\b(?:SendMessage|TrySendMessage|Invoke|InvokeRepeating|CallAction|CancelInvoke|IsInvoking)\(\s*"(\w+)")re");
  const std::vector<Use> uses = Scan("game", {".cpp", ".h"}, sends);
  ASSERT_GT(uses.size(), 10u) << "the scan found the game's sends";
  for (const Use& u : uses) EXPECT_TRUE(AnyTypeHas(u.name)) << u.where << ": '" << u.name << "' is no type's action";
}

TEST(ActionNames, EndActionsAndLeverActionsAreActionsOfTheirRunners) {
  const TypeInfo& manager = CinematicManager::StaticType();
  std::vector<Use> ends = Scan("game", {".cpp"}, std::regex(R"re(\bendInvoke\s*=\s*"(\w+)")re"));
  for (const char* dir : {"assets/scenes", "assets/prefabs"})
    for (const Use& u : Scan(dir, {".json"}, std::regex(R"re("endInvoke"\s*:\s*"(\w+)")re"))) ends.push_back(u);
  ASSERT_FALSE(ends.empty());
  for (const Use& u : ends)
    EXPECT_TRUE(manager.FindAction(u.name)) << u.where << ": the cinematic manager has no end action '" << u.name << "'";
  for (std::string_view a : Lever::Actions())
    EXPECT_TRUE(Lever::StaticType().FindAction(a)) << "lever action '" << a << "' is not one of Lever's";
}

class UnknownMessage : public testing::EngineTest {};

TEST_F(UnknownMessage, SaysOnceWhichObjectAndWhichSender) {
  struct Case {
    const char* action;
    const char* says;
  } cases[] = {
      {"NoSuchThingAnywhere", "no type has an action named 'NoSuchThingAnywhere'"},
      {"Trigger", "no component here takes the action 'Trigger'"},  // a lever's, sent to a plain object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Engine::ResetForTests();
    LoadJson(std::string(R"({"name": "m", "objects": [
      {"name": "Post"},
      {"name": "Sender", "components": [{"type": "MessageSender", "target": "Post", "action": ")") +
             c.action + R"("}]}]})");
    Log::StartCapture();
    Step(5);
    std::vector<std::string> lines = Log::StopCapture();
    int said = 0;
    for (const std::string& l : lines)
      if (l.find(c.says) != std::string::npos) {
        ++said;
        EXPECT_NE(l.find("Post"), std::string::npos) << l;
        EXPECT_NE(l.find("Sender"), std::string::npos) << "names the sender: " << l;
      }
    EXPECT_EQ(said, 1) << "five frames of sends, one line";
  }
}

}  // namespace
}  // namespace bt
