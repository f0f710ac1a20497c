/*
 * Fades the path pieces from one shared timestamp. TempleButton renews lastActivation on each
 * trigger-stay report from the player, and every TemplePath turns the time since then into its own
 * material's alpha in Update. No piece is told of a press directly, so any button shows them
 * together; only the sound goes to a single linked piece.
 */
#include "game/level/TemplePath.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace bt {

namespace {
// Long before any scene starts: nothing shows until a button is pressed.
constexpr float kNever = -1e9f;
}  // namespace

float TemplePath::lastActivation = kNever;
[[maybe_unused]] static const bool kReset = [] {
  StaticReset::Add([] { TemplePath::lastActivation = kNever; });
  return true;
}();

BT_REGISTER(TemplePath, Behaviour) {
  t.Field("opacityCurve", &TemplePath::opacityCurve);
  t.Field("source", &TemplePath::source);
  t.Action("StartSound", &TemplePath::StartSound);
}
BT_REGISTER(TempleButton, Behaviour) { t.Field("path", &TempleButton::path); }

void TemplePath::Activate() { lastActivation = Time::time; }

void TemplePath::Start() {
  // A scene's clock starts at its load; a press from an earlier scene must not show here.
  if (lastActivation > Time::time) lastActivation = kNever;
  if (auto* r = GetComponent<Renderer>()) mat = r->material();
  // Drawn clear from the start, since Update writes no colour until a press.
  if (mat) mat->SetColor(Color(1, 1, 1, 0));
  if (!source) source = GetComponent<AudioSource>();
}

void TemplePath::StartSound() {
  if (!source) return;
  if (source->isPlaying()) source->Stop();
  source->Play();
}

// With visibleTime 5, two seconds after the last press the curve is read at 0.4. While a button is
// held the read stays near 0.
void TemplePath::Update() {
  const float now = Time::time;
  if (!mat || now >= lastActivation + visibleTime) return;
  mat->SetColor(Color(1, 1, 1, opacityCurve.Evaluate((now - lastActivation) / visibleTime)));
}

void TempleButton::OnTriggerStay(Collider* other) {
  if (other && other->CompareTag("Player")) TemplePath::Activate();
}

void TempleButton::OnTriggerExit(Collider* other) {
  if (other && path) path->StartSound();
}

}  // namespace bt
