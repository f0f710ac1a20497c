/*
 * Keeps two ordered lists of draw callbacks, one for overlays and one for the 3D view, and runs
 * them for the renderer. Both lists take their ids from one counter. A run walks a copy of its
 * list, so a pass added or removed during a run takes effect from the next one.
 */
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
// Built on first use, so a pass can be added from another file's static initialiser whatever the
// order.
std::vector<Pass>& Passes() {
  static std::vector<Pass> p;
  return p;
}
struct World {
  int id;
  WorldPass fn;
};
std::vector<World>& WorldPasses() {
  static std::vector<World> p;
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

int AddWorldPass(WorldPass pass) {
  int id = g_nextId++;
  WorldPasses().push_back({id, std::move(pass)});
  return id;
}

void RemoveWorldPass(int id) {
  auto& p = WorldPasses();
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
int RunWorldPasses(const Matrix4x4& viewProj, int w, int h) {
  auto copy = WorldPasses();
  int calls = 0;
  for (auto& p : copy)
    if (p.fn) calls += p.fn(viewProj, w, h);
  return calls;
}
}  // namespace render_internal

}  // namespace bt
