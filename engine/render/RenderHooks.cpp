#include "engine/render/RenderHooks.h"

#include <utility>
#include <vector>

#include "engine/render/RenderInternal.h"

namespace bt {

namespace {
struct Pass {
  int id;
  OverlayPass fn;
};
std::vector<Pass>& Passes() {
  static std::vector<Pass> p;
  return p;
}
int g_nextId = 1;
}  // namespace

int AddOverlayPass(OverlayPass pass) {
  int id = g_nextId++;
  Passes().push_back({id, std::move(pass)});
  return id;
}

void RemoveOverlayPass(int id) {
  auto& p = Passes();
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i].id == id) {
      p.erase(p.begin() + (long)i);
      return;
    }
}

namespace render_internal {
void RunOverlayPasses(int w, int h) {
  // Copy: a pass may add or remove passes.
  auto copy = Passes();
  for (auto& p : copy)
    if (p.fn) p.fn(w, h);
}
}  // namespace render_internal

}  // namespace bt
