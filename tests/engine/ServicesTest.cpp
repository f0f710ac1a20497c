// Run-wide services: one per type, made on first use, replaced on request,
// and gone after the engine's reset so each test starts with new ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Services.h"

namespace bt {
namespace {

std::vector<std::string>& Torn() {
  static std::vector<std::string> torn;
  return torn;
}

struct Counter : Service {
  int value = 0;
  ~Counter() override { Torn().push_back("counter"); }
};
struct Account : Service {
  virtual std::string Who() const { return "nobody"; }
  ~Account() override { Torn().push_back("account"); }
};
struct FakeAccount : Account {
  std::string Who() const override { return "tester"; }
};

TEST(Services, OnePerTypeMadeOnFirstUseAndFreshAfterReset) {
  Engine::ResetForTests();
  Torn().clear();
  EXPECT_EQ(Engine::Find<Counter>(), nullptr);
  Engine::Get<Counter>().value = 7;
  EXPECT_EQ(&Engine::Get<Counter>(), Engine::Find<Counter>());
  EXPECT_EQ(Engine::Get<Counter>().value, 7);
  EXPECT_EQ(Engine::Get<Account>().Who(), "nobody");

  Engine::ResetForTests();
  // Newest first, so a later service may still use an older one as it goes.
  EXPECT_EQ(Torn(), (std::vector<std::string>{"account", "counter"}));
  EXPECT_EQ(Engine::Find<Counter>(), nullptr);
  EXPECT_EQ(Engine::Get<Counter>().value, 0);
  Engine::ResetForTests();
}

TEST(Services, AStandInReplacesTheServiceOfItsType) {
  Engine::ResetForTests();
  Engine::Get<Account>();
  Torn().clear();
  Engine::Provide<Account>(std::make_unique<FakeAccount>());
  EXPECT_EQ(Torn(), std::vector<std::string>{"account"});  // the one it replaced
  EXPECT_EQ(Engine::Get<Account>().Who(), "tester");
  Engine::ResetForTests();
  EXPECT_EQ(Engine::Get<Account>().Who(), "nobody");
  Engine::ResetForTests();
}

}  // namespace
}  // namespace bt
