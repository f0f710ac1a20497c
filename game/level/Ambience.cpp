/*
 * Drives small scenery behaviours that work independently and share no state with one another.
 * Several look up their material, body or animators in Start and keep what they found, so later
 * changes to the scene are not noticed; NPCLook alone goes on searching while it has no bear.
 * EmissionColors and UvAnimation advance a wrapped offset, AnimateNearby polls the camera distance
 * on a timer, and TreesManager compares the settings switch with the state it last applied.
 * AnimationOffset, DisableOnPlay and RandomForce do all their work in Start.
 */
#include "game/level/Ambience.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/core/LevelObjects.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(EmissionColors, Behaviour) {
  t.Field("target", &EmissionColors::target);
  t.Field("colors", &EmissionColors::colors);
  t.Field("speed", &EmissionColors::speed);
  t.Field("offset", &EmissionColors::offset);
}
BT_REGISTER(UvAnimation, Behaviour) {
  t.Field("_renderer", &UvAnimation::_renderer);
  t.Field("offset", &UvAnimation::offset);
  t.Field("speed", &UvAnimation::speed);
}
BT_REGISTER(AnimationOffset, Behaviour) {
  t.Field("startTime", &AnimationOffset::startTime);
  t.Field("speed", &AnimationOffset::speed);
}
BT_REGISTER(NPCLook, Behaviour) { t.Field("head", &NPCLook::head); }
BT_REGISTER(AnimateNearby, Behaviour) { t.Field("distance", &AnimateNearby::distance).Range(1, 10000); }
BT_REGISTER(SnowParticles, Behaviour) { t.Field("playerBody", &SnowParticles::playerBody); }
BT_REGISTER(DisableOnPlay, Behaviour) {}
BT_REGISTER(RandomForce, Behaviour) { t.Field("force", &RandomForce::force); }
BT_REGISTER(TreesManager, Behaviour) {
  t.Field("fastLeaves", &TreesManager::fastLeaves);
  t.Field("fancyLeaves", &TreesManager::fancyLeaves);
}

// ---- glow and scrolling ----

void EmissionColors::Start() {
  // An assigned target wins over the renderer's material. The choice is made once, so a target set
  // after Start has no effect.
  mat_ = target.get();
  if (!mat_)
    if (auto* r = GetComponent<Renderer>()) mat_ = r->material();
}

void EmissionColors::Update() {
  offset += speed * Time::deltaTime;
  // Subtracting the floor also wraps a negative speed: -0.05 has the floor -1 and becomes 0.95.
  offset -= std::floor(offset);  // stays in 0..1, either way round
  if (mat_) mat_->SetColor("_EmissionColor", colors.Evaluate(offset));
}

void UvAnimation::Start() {
  if (!_renderer) _renderer = GetComponent<Renderer>();
  if (_renderer) mat_ = _renderer->material();
}

void UvAnimation::OnBeforeRender() {
  offset += speed * Time::deltaTime;
  offset -= std::floor(offset);  // the texture repeats; keeps the number small
  if (mat_) mat_->SetTextureOffset("_MainTex", Vector2(offset, 0));
}

void AnimationOffset::Start() {
  // An Animation takes precedence over an Animator. The clip's time is set directly, while the
  // Animator restarts its current state on layer 0 and is then stepped forward by startTime.
  if (auto* a = GetComponent<Animation>()) {
    if (AnimationState* s = a->DefaultState()) {
      s->SetTime(startTime);
      s->speed = speed;
    }
  } else if (auto* an = GetComponent<Animator>()) {
    an->speed = speed;
    an->Play(an->GetCurrentStateName(0), 0, 0);
    an->Update(startTime);
  }
}

// ---- villagers ----

void AnimateNearby::Start() {
  // Inactive children are included, so villagers switched on later are handled too; animators
  // added after Start are not.
  for (Animator* a : gameObject()->GetComponentsInChildren<Animator>(true)) {
    a->keepStateOnDisable = true;  // a paused bear picks up its idle where it stopped
    animators_.emplace_back(a);
  }
  Check();
}

void AnimateNearby::Update() {
  wait_ -= Time::deltaTime;
  if (wait_ > 0) return;
  // Overshoot is dropped, so one long frame leads to a single check rather than several in a row.
  wait_ = kCheckEvery;
  Check();
}

void AnimateNearby::Check() {
  Camera* cam = Camera::main();
  if (!cam) return;  // nothing sees them: leave them as they are
  const Vector3 eye = cam->transform()->position();
  for (auto& ref : animators_) {
    Animator* a = ref.get();
    if (!a) continue;
    // The limit depends on the present state, which stops flicker at the border. With distance 35,
    // a running animator stops at 38 and a stopped one starts inside 35; at 36 both stay as they
    // are.
    const float reach = a->enabled() ? distance + kHysteresis : distance;
    const bool near = (eye - a->transform()->position()).sqrMagnitude() < reach * reach;
    if (near != a->enabled()) a->SetEnabled(near);
  }
}

// Counts by isActiveAndEnabled, so an animator that Check left enabled under an inactive object is
// not counted.
int AnimateNearby::animating() const {
  int n = 0;
  for (auto& ref : animators_)
    if (Animator* a = ref.get(); a && a->isActiveAndEnabled()) ++n;
  return n;
}

void NPCLook::Start() {
  if (head) rest_ = head->localRotation();
  bear_ = FindBear(gameObject()->scene());
}

void NPCLook::LateUpdate() {
  if (!head) return;
  if (!bear_) bear_ = FindBear(gameObject()->scene());  // a bear placed after this villager
  Transform* bear = bear_.get();
  if (!bear) return;
  const Vector3 d = bear->position() - head->position();
  const Quaternion body = transform()->rotation();
  // The lower bound keeps a zero vector, which has no direction, out of LookRotation.
  if (d.sqrMagnitude() < kRange * kRange && d.sqrMagnitude() > 1e-6f) {
    const float angle = Quaternion::Angle(body, Quaternion::LookRotation(d));
    if (angle < kMaxAngle) {
      const Vector3 eye = bear->position() + Vector3(0, kEyeHeight, 0) - head->position();
      // The turn fades with the angle off the body's facing: at 0 degrees the head looks fully at
      // the bear, at 35 the weight is (70 - 35) / 70 = 0.5, and near 70 it is almost in line with
      // the body.
      head->SetRotation(Quaternion::Slerp(body, Quaternion::LookRotation(eye), (kMaxAngle - angle) / kMaxAngle));
      return;
    }
  }
  head->SetLocalRotation(rest_);
}

// ---- snow ----

void SnowParticles::Start() {
  // A body set in the scene is kept. Otherwise the bear is searched for, then an object named
  // "Player"; if neither gives a body, the emitter stays where it was placed.
  if (playerBody) return;
  Transform* bear = FindBear(gameObject()->scene());
  if (!bear)
    if (GameObject* go = gameObject()->scene() ? gameObject()->scene()->Find("Player") : nullptr) bear = go->transform();
  if (bear) playerBody = bear->gameObject()->GetComponent<Rigidbody>();
}

void SnowParticles::Update() {
  if (!playerBody) return;
  // Adding the velocity unscaled amounts to one second of travel. Vertical speed counts too: a
  // bear falling at 10 units per second has the emitter level with it.
  transform()->SetPosition(playerBody->transform()->position() + playerBody->velocity() + Vector3(0, 10, 0));
}

// ---- play-time helpers ----

void DisableOnPlay::Start() {
  // Only this component is destroyed; the object itself stays in the scene, inactive.
  gameObject()->SetActive(false);
  Destroy(this);
}

void RandomForce::Start() {
  for (Transform* child : transform()->children())
    if (auto* rb = child->gameObject()->GetComponent<Rigidbody>())
      rb->AddForce(Vector3(Random::Range(-force, force), Random::Range(-force, force), Random::Range(-force, force)));
}

// ---- trees ----

void TreesManager::Start() {
  // With 3 fast and 2 fancy materials, pairs is 2 and the third fast one is never matched. This
  // bound also keeps Apply's indexing valid, so neither list may shrink after Start.
  const size_t pairs = std::min(fastLeaves.size(), fancyLeaves.size());
  if (fastLeaves.size() != fancyLeaves.size())
    Log::Once(LogLevel::Warning, "trees-pairs-" + gameObject()->Path(),
              Cat(DebugName(), ": ", fastLeaves.size(), " fast and ", fancyLeaves.size(),
                  " fancy leaf materials; only the first ", pairs, " pairs swap"));
  Scene* s = gameObject()->scene();
  if (!s) return;
  for (GameObject* go : s->allObjects()) {
    if (go->IsDestroyed()) continue;
    for (Renderer* r : go->GetComponents<Renderer>()) {
      const auto& mats = r->sharedMaterials();
      for (int slot = 0; slot < (int)mats.size(); ++slot)
        for (size_t p = 0; p < pairs; ++p)
          if (mats[slot] && (mats[slot] == fastLeaves[p] || mats[slot] == fancyLeaves[p])) {
            // Either material of a pair matches, so it does not matter which look the scene was
            // saved with. The break records a slot once, under the lowest matching pair.
            leaves_.push_back({r, slot, (int)p});
            break;
          }
    }
  }
  // Applied without comparing first, because applied_ starts false whatever materials the scene
  // holds.
  Apply(Engine::Get<SettingsService>().hdTrees);
}

void TreesManager::Update() {
  const bool hd = Engine::Get<SettingsService>().hdTrees;
  if (hd != applied_) Apply(hd);
}

void TreesManager::Apply(bool fancy) {
  applied_ = fancy;
  for (Leaf& leaf : leaves_) {
    if (!leaf.renderer) continue;
    // This is a copy, edited and handed back whole, so the renderer's other slots keep their
    // materials. The slot is checked again because the list may have become shorter since Start.
    auto mats = leaf.renderer->sharedMaterials();
    if (leaf.slot >= (int)mats.size()) continue;
    mats[leaf.slot] = fancy ? fancyLeaves[leaf.pair] : fastLeaves[leaf.pair];
    leaf.renderer->SetSharedMaterials(std::move(mats));
  }
}

}  // namespace bt
