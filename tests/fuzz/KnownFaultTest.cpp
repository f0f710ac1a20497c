// Faults the damage tests found in code that is not fixed yet. Each case is
// the smallest input found; it is skipped (naming the fault) so the suite
// stays green, and runs with BRAMBLETON_FUZZ_KNOWN=1 to check a fix.
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/ParticleSystem.h"
#include "tests/fuzz/Mutate.h"
#include "tests/support/EngineFixture.h"

namespace bt::fuzz {
namespace {

bool RunKnown() { return std::getenv("BRAMBLETON_FUZZ_KNOWN") != nullptr; }

class KnownFault : public bt::testing::EngineTest {};

TEST_F(KnownFault, ParticleCountStaysCappedAfterAHugeBurst) {
  if (!RunKnown())
    GTEST_SKIP() << "engine/render ParticleSystem: maxParticles is not capped, so a burst of 14000000 spawns "
                    "them all in one frame (minutes, gigabytes)";
  bt::testing::CreateHeadlessSystems();
  LoadJson(R"({"objects": [{"name": "Dust", "components": [{"type": "ParticleSystem", "loop": false,
      "duration": 0.6, "bursts": [[0, 14000000]], "maxParticles": 2147483647}]}]})");
  Step(3);
  // Any sane cap would do; the point is that the file cannot choose millions.
  auto* ps = scene().Find("Dust")->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_LE(ps->particleCount(), 100000);
}

}  // namespace
}  // namespace bt::fuzz
