/*
 * Keeps the single event log shared by all recorders, and registers EventRecorder with an empty
 * registration body.
 */
#include "tests/physics/PhysicsTestUtil.h"

#include "engine/core/Fields.h"

namespace bt::testing {
std::vector<std::string>& EventRecorder::Log() {
  static std::vector<std::string> log;
  return log;
}
}  // namespace bt::testing

namespace bt::testing {
BT_REGISTER(EventRecorder, Behaviour) {}
}  // namespace bt::testing
