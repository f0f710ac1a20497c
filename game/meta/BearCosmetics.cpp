/*
 * Dresses a bear by swapping meshes, materials and renderer states on a model found by child
 * paths. DisplayAll sends four ids through DisplayCosmetic, which looks each one up in
 * CosmeticsManager's list and handles it by type. FindFurParts sorts the renderers into fur_ and
 * companion_ before the first repaint, and skins and companion looks are then painted onto those
 * two lists. playerMaterial and shown_ carry the state between calls, so a fur-coloured hat takes
 * the current fur and a later skin can repaint it.
 */
#include "game/meta/BearCosmetics.h"

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/save/SaveManager.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(BearCosmetics, Behaviour) {
  t.Field("playerMaterial", &BearCosmetics::playerMaterial);
  t.Field("autoSetup", &BearCosmetics::autoSetup);
  // The slot screen dresses its bears with a game's equipped ids, as text ("1,2,3,0").
  t.Action("Dress", [](BearCosmetics& b, const std::string& ids) {
    std::vector<int> equiped;
    size_t from = 0;
    // A slot with nothing in it has to be written as 0, since an empty piece adds no entry: "1,,3"
    // gives {1, 3}, with 3 in second place. At the last piece "to" is the text's length, so "from"
    // steps past it and the loop ends.
    while (from <= ids.size()) {
      size_t to = ids.find(',', from);
      if (to == std::string::npos) to = ids.size();
      if (to > from) equiped.push_back(ParseActionInt(ids.substr(from, to - from), 0));
      from = to + 1;
    }
    b.DisplayAll(equiped);
  });
}

namespace {
using CType = Cosmetic::CosmeticType;

// The tolerance is about one step of an 8-bit channel (1/255 is 0.0039). Alpha is not compared.
bool SameColor(const Color& a, const Color& b) {
  return std::fabs(a.r - b.r) < 0.004f && std::fabs(a.g - b.g) < 0.004f && std::fabs(a.b - b.b) < 0.004f;
}

// A bear's fur is its own copy, so a tint on one bear (the hurt flash) never
// reaches another bear wearing the same skin.
std::shared_ptr<Material> OwnCopy(const std::shared_ptr<Material>& m) {
  return m ? std::make_shared<Material>(*m) : nullptr;
}

bool IsSlotOrCompanion(const std::string& name) { return name == "cosmetic" || name == "key" || name == "vorire"; }
}  // namespace

// Init comes in Awake, ahead of this bear's own Start, because DisplayCosmetic returns at once
// while the list is empty.
void BearCosmetics::Awake() { CosmeticsManager::Init(); }

void BearCosmetics::Start() {
  if (autoSetup) DisplayAll(SaveManager::GetCurrentSave().equipedCosmetics);
}

void BearCosmetics::DisplayAll(const std::vector<int>& equiped) {
  // Head and body first: a fur-coloured item copies the fur when shown, and
  // a skin then repaints it.
  static const CType kOrder[4] = {CType::Hat, CType::Body, CType::Skin, CType::Vorire};
  // Ids missing from a short list count as 0: {5} shows 5 as the hat and passes 0 for the other
  // three.
  for (int i = 0; i < 4; ++i) DisplayCosmetic(i < (int)equiped.size() ? equiped[i] : 0, kOrder[i]);
}

Transform* BearCosmetics::Part(const char* path) const { return transform()->Find(path); }

// Recognises fur by its material or colour, so it has to run before a skin is painted; afterwards
// the colours may no longer match. The flag is set before the search, so a model without "bear" is
// not searched again.
void BearCosmetics::FindFurParts() {
  if (furFound_) return;
  furFound_ = true;
  Transform* bear = Part("bear");
  if (!bear) return;
  const std::shared_ptr<Material> fur = playerMaterial ? playerMaterial : CosmeticsManager::defaultSkin;
  Transform* companion = bear->childCount() > 0 && bear->GetChild(0)->childCount() > 0 ? bear->GetChild(0)->GetChild(0) : nullptr;
  for (Renderer* r : bear->gameObject()->GetComponentsInChildren<Renderer>(true)) {
    bool skip = false;
    // Walks up to "bear": anything below the companion, an item slot or the key is kept out of the
    // fur, even when its colour matches.
    for (Transform* t = r->transform(); t && t != bear; t = t->parent())
      if (t == companion || t->gameObject()->name() == "cosmetic" || t->gameObject()->name() == "key") skip = true;
    const auto m = r->sharedMaterial();
    // Only the companion's coloured body takes its look; its eyes and leaf stay.
    const auto& vorire = CosmeticsManager::defaultVorire;
    // Tested before the skip below, because every renderer under the companion is marked to be
    // skipped.
    if (companion && r->transform()->IsChildOf(companion) && m && vorire && SameColor(m->color(), vorire->color()))
      companion_.emplace_back(r);
    if (skip) continue;
    if (m && fur && (m == fur || SameColor(m->color(), fur->color()))) fur_.emplace_back(r);
  }
}

// Switches renderers, not objects: the item slot is a child of the part and would disappear with
// it.
void BearCosmetics::ShowOwnPart(Transform* part, bool show) {
  if (!part) return;
  // The part's own look is its renderer and its pieces (ears, snout, belly),
  // not the item slot, the key or the companion riding on it.
  if (auto* r = part->gameObject()->GetComponent<Renderer>()) r->SetEnabled(show);
  Transform* bear = Part("bear");
  Transform* companion = bear && bear->childCount() > 0 && bear->GetChild(0)->childCount() > 0 ? bear->GetChild(0)->GetChild(0) : nullptr;
  for (int i = 0; i < part->childCount(); ++i) {
    Transform* c = part->GetChild(i);
    if (c == companion || IsSlotOrCompanion(c->gameObject()->name())) continue;
    if (auto* r = c->gameObject()->GetComponent<Renderer>()) r->SetEnabled(show);
  }
}

void BearCosmetics::Paint(Transform* slot, const std::shared_ptr<Material>& m) {
  if (!slot || !m) return;
  if (auto* r = slot->gameObject()->GetComponent<Renderer>()) r->SetSharedMaterial(m);
}

// The item slots were left out of fur_, so paintFur does not reach them; worn items that use the
// fur are painted here.
void BearCosmetics::RepaintFurItems(const std::shared_ptr<Material>& fur) {
  const CType kinds[2] = {CType::Hat, CType::Body};
  const char* slots[2] = {"bear/head/cosmetic", "bear/body/cosmetic"};
  for (int i = 0; i < 2; ++i) {
    if (shown_[(int)kinds[i]] == 0) continue;
    const Cosmetic* item = CosmeticsManager::FindByUnlockId(shown_[(int)kinds[i]]);
    if (item && item->isPlayerMaterial) Paint(Part(slots[i]), fur);
  }
}

void BearCosmetics::DisplayCosmetic(int unlockId, Cosmetic::CosmeticType type) {
  if (CosmeticsManager::cosmeticList.empty()) return;
  FindFurParts();
  // An id that is not in the list leaves item null, which means the bear's own look for that type.
  // An item of another type than asked for changes nothing.
  const int pos = CosmeticsManager::GetFromUnlockId(unlockId);
  const Cosmetic* item = pos >= 0 ? &CosmeticsManager::cosmeticList[pos] : nullptr;
  if (item && item->type != type) return;

  auto paintCompanion = [&](const std::shared_ptr<Material>& m) {
    if (!m) return;
    for (const Ref<Renderer>& r : companion_)
      if (Alive(r)) r->SetSharedMaterial(m);
  };
  auto paintFur = [&](const std::shared_ptr<Material>& m) {
    if (!m) return;
    for (const Ref<Renderer>& r : fur_)
      if (Alive(r)) r->SetSharedMaterial(m);
    // Kept for later calls: a hat or body item that uses the fur takes it from here.
    playerMaterial = m;
  };

  const bool head = type == CType::Hat;
  Transform* slot = Part(head ? "bear/head/cosmetic" : "bear/body/cosmetic");
  Transform* own = Part(head ? "bear/head" : "bear/body");
  switch (type) {
    case CType::Hat:
    case CType::Body:
      if (!item) {
        if (slot) slot->gameObject()->SetActive(false);
        ShowOwnPart(own, true);
        shown_[(int)type] = 0;
        break;
      }
      shown_[(int)type] = unlockId;
      if (slot) {
        // An item may have no model: the slot is then hidden, while hideBody still decides whether
        // the bear's own part shows.
        slot->gameObject()->SetActive(item->model != nullptr);
        if (auto* mr = slot->gameObject()->GetComponent<MeshRenderer>()) mr->mesh = item->model;
        Paint(slot, item->isPlayerMaterial ? playerMaterial : item->material);
      }
      ShowOwnPart(own, !item->hideBody);
      break;
    case CType::Skin: {
      // One copy serves all of this bear's fur renderers and fur-coloured items, so a tint on it
      // reaches them together.
      const std::shared_ptr<Material> fur = OwnCopy(item ? item->material : CosmeticsManager::defaultSkin);
      shown_[(int)type] = item ? unlockId : 0;
      paintFur(fur);
      RepaintFurItems(fur);
      break;
    }
    case CType::Vorire:
      shown_[(int)type] = item ? unlockId : 0;
      paintCompanion(item ? item->material : CosmeticsManager::defaultVorire);
      break;
  }

  // Reached by every type, so the controller holds the fur now on the bear; a bear without a
  // PlayerController skips it.
  if (auto* pc = GetComponent<PlayerController>()) pc->SetPlayerMaterial(playerMaterial);
}

}  // namespace bt
