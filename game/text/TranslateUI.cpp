#include "game/text/TranslateUI.h"

#include "engine/core/Fields.h"
#include "engine/ui/Graphics.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(TranslateUI, Behaviour) {
  t.Field("key", &TranslateUI::key);
  t.Action("UpdateText", &TranslateUI::UpdateText);
}

void TranslateUI::OnEnable() { UpdateText(); }

void TranslateUI::UpdateText() {
  text = gameObject()->GetComponent<Text>();
  if (text) text->text = LanguageManager::GetText(key);
}

}  // namespace bt
