#include "game/meta/Sign.h"

#include "engine/core/Fields.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "game/text/LanguageManager.h"
#include "game/controls/TouchButton.h"
#include "game/meta/CinematicManager.h"
#include "game/meta/HubManager.h"
#include "game/meta/KeyRebinder.h"

namespace bt {

BT_REGISTER(Sign, Behaviour) {
  t.Field("text", &Sign::text);
  t.Field("characterName", &Sign::characterName);
}

void Sign::Start() {
  if (gameObject()->name() == "bear sign") {
    if (Transform* parent = transform()->parent()) {
      size_t bear = (size_t)parent->GetSiblingIndex();
      // The cinematic translates the speaker, so the key is enough.
      if (bear < HubManager::bearNames.size()) characterName = HubManager::bearNames[bear];
    }
  }
}

void Sign::ShowPrompt(bool shown) {
  if (transform()->childCount() < 2) return;
  GameObject* prompt = transform()->GetChild(1)->gameObject();
  prompt->SetActive(shown);
  if (shown)
    // Keyboard and pad players see which button reads; touch players have
    // the attack button on screen.
    if (auto* label = prompt->GetComponentInChildren<TextMesh>())
      label->text = KeyRebinder::Prompted("Attack", LanguageManager::GetText("sign_help"));
}

void Sign::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn_ = true;
  ShowPrompt(true);
}

void Sign::OnTriggerExit(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn_ = false;
  ShowPrompt(false);
}

// After the updates, so a press made by the keys this frame is seen whatever
// order the behaviours ran in.
void Sign::LateUpdate() {
  if (!playerIn_ || !TouchButton::attack) return;
  CinematicManager* manager = CinematicManager::Of(this);
  if (!manager || manager->isRunning) return;
  Transform* pose = transform()->childCount() > 0 ? transform()->GetChild(0) : transform();
  manager->StartCinematic(
      Cinematic(text, pose->position(), pose->eulerAngles(), CameraController::CameraMode::Wait, 0, characterName));
  // The press opened the sign; the bear does not swing as well.
  TouchButton::attack = false;
  ShowPrompt(false);
}

}  // namespace bt
