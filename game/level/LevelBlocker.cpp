/*
 * Settles the barrier once, as it starts: the save's freed-bear count either removes it or is
 * written on its signs beside the required amount.
 */
#include "game/level/LevelBlocker.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "game/save/SaveManager.h"

namespace bt {

BT_REGISTER(LevelBlocker, Behaviour) { t.Field("requiredAmount", &LevelBlocker::requiredAmount); }

void LevelBlocker::Start() {
  const int freed = SaveManager::GetCurrentSave().GetSavedBearsCount();
  if (freed >= requiredAmount) {
    Destroy(gameObject());
    return;
  }
  Transform* t = transform();
  // A missing child or one without a TextMesh gives null, and that sign is skipped.
  auto text = [t](int i) { return i < t->childCount() ? t->GetChild(i)->gameObject()->GetComponent<TextMesh>() : nullptr; };
  if (TextMesh* count = text(0)) count->text = Cat(freed);
  if (TextMesh* amount = text(1)) amount->text = Cat("/", requiredAmount);
}

}  // namespace bt
