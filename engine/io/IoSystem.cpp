// Delivers finished web requests on the main thread once per frame.
#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/io/Web.h"

namespace bt {
namespace {
class IoSystem final : public EngineSystem {
 public:
  const char* Name() const override { return "io"; }
  void BeginFrame() override { Web::Poll(); }
  void Shutdown() override { Web::Shutdown(); }
};
struct Reg {
  Reg() {
    SystemRegistry::Register("io", 50, [](const AppOptions&, std::string*) { return std::make_unique<IoSystem>(); });
  }
} gReg;
}  // namespace
}  // namespace bt
