#pragma once
// The layout pass (UI-internal).
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace bt {

struct UILayout {
  struct NodeState {
    Canvas* canvas = nullptr;
    float alpha = 1;
    bool interactable = true;
    bool blocks = true;
    bool clipOn = false;
    UIRect clip;
  };
  static void LayoutCanvas(Canvas* canvas, int w, int h);
  static RectTransform* EnsureRect(GameObject* go);
  // Marks a subtree as not shown (its canvas went away): no hits, no focus.
  static void Forget(Transform* t);

 private:
  static void Node(RectTransform* rt, RectTransform* parent, NodeState st);
  static void Contents(RectTransform* rt, NodeState st);
  static void ApplyGroup(RectTransform* rt, NodeState& st);
  static void WriteTransform(RectTransform* rt, Vector2 localPos);
};

}  // namespace bt
