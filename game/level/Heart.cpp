#include "game/level/Heart.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/level/Collectible.h"

namespace bt {

BT_REGISTER(Heart, Behaviour) {
  t.Field("collectSound", &Heart::collectSound);
  t.Field("collectFX", &Heart::collectFX);
  t.Action("Collect", &Heart::Collect);
}

void Heart::Start() { baseScale_ = transform()->localScale().x; }

void Heart::Collect() {
  if (!available_) return;
  available_ = false;
  StopAllRoutines();
  StartRoutine(HeartAnimation());
}

void Heart::SetColor(const Color& c) {
  // Each renderer keeps its own colour when available; a taken heart is grey.
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(true)) {
    if (dynamic_cast<ParticleSystem*>(r)) continue;
    if (Material* m = r->material()) m->SetColor(c);
  }
}

Routine Heart::HeartAnimation() {
  // Held across waits: a Ref reads null if the piece is removed meanwhile.
  Ref<Collider> col = Pickup::TriggerOf(*this);
  if (col) col->SetEnabled(false);
  Pickup::PlaySound(*this, collectSound, 1.0f);
  Pickup::SpawnFX(collectFX, transform()->position());

  // Remember the colours as placed so regrowing restores them exactly.
  std::vector<std::pair<Ref<Renderer>, Color>> colors;
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(true)) {
    if (dynamic_cast<ParticleSystem*>(r)) continue;
    if (Material* m = r->material()) colors.emplace_back(r, m->color());
  }
  SetColor(Color(0.5f, 0.5f, 0.5f, 1));
  transform()->SetLocalScale(Vector3::zero());

  for (int n = 1;; ++n) {
    co_await Wait(1.0f);
    if (n <= kRegrowSteps) {
      float s = baseScale_ * (float)n / kRegrowSteps;
      transform()->SetLocalScale(Vector3(s, s, s));
    } else {
      for (auto& [r, c] : colors)
        if (Alive(r))
          if (Material* m = r->material()) m->SetColor(c);
      if (col) col->SetEnabled(true);
      available_ = true;
      co_return;
    }
  }
}
}  // namespace bt
