#pragma once
// The achievements list, on the title screen and in the pause menu: each
// achievement's name and what it asks, its progress bar, and the day it was
// unlocked. Rows are made from the "achievement_row" prefab each time the
// panel opens, so it always shows the stored state in the current language.
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class RectTransform;

class AchievementsPanel : public Behaviour {
  BT_COMPONENT(AchievementsPanel)
 public:
  Ref<RectTransform> content;     // the scrolling list's content
  Ref<GameObject> closeButton;    // focused on opening
  Ref<GameObject> returnFocus;    // focused again on closing (the button that opened it)

  void Open();
  void Close();
  // Builds one row per achievement under `content` (replacing any earlier).
  void Build();
};

}  // namespace bt
