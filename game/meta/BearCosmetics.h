#pragma once
// Puts equipped cosmetics on a bear model: the player, the slot bears of the
// title menu and display bears. The model is the first child "bear" with
// "bear/head", "bear/body", the item slots "bear/head/cosmetic" and
// "bear/body/cosmetic", and the companion as the first child of the first
// child of "bear".
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/meta/Cosmetics.h"

namespace bt {

class Material;
class Renderer;

class BearCosmetics : public Behaviour {
  BT_COMPONENT(BearCosmetics)
 public:
  // The fur currently on this bear; its first value is set in the scene.
  std::shared_ptr<Material> playerMaterial;
  // Show the current save's items when the bear starts.
  bool autoSetup = false;

  void Awake() override;
  void Start() override;

  void DisplayCosmetic(int unlockId, Cosmetic::CosmeticType type);
  // The four equipped ids in the save's order: head, body, skin, companion.
  void DisplayAll(const std::vector<int>& equiped);

  // What this bear wears now, by type (0 = its own look).
  int shown(Cosmetic::CosmeticType type) const { return shown_[(int)type]; }

 private:
  Transform* Part(const char* path) const;
  void FindFurParts();
  void ShowOwnPart(Transform* part, bool show);
  void Paint(Transform* slot, const std::shared_ptr<Material>& m);
  void RepaintFurItems(const std::shared_ptr<Material>& fur);

  int shown_[4] = {0, 0, 0, 0};
  std::vector<Ref<Renderer>> fur_;       // the renderers a skin repaints
  std::vector<Ref<Renderer>> companion_;  // the companion's coloured body
  bool furFound_ = false;
};

}  // namespace bt
