/*
 * Lays out a grid of display bears, one for each catalogue entry, when the scene starts. Each cell
 * is a stand object holding a copy of the bear model, a BearCosmetics that dresses it, and a text
 * label. The catalogue must be built before the entries are gathered, so Start runs Init first.
 */
#include "game/meta/CosmeticsGallery.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/ParticleSystem.h"
#include "game/meta/BearCosmetics.h"
#include "game/meta/Cosmetics.h"

namespace bt {

BT_REGISTER(CosmeticsGallery, Behaviour) {
  t.Field("columns", &CosmeticsGallery::columns);
  t.Field("spacing", &CosmeticsGallery::spacing);
}

void CosmeticsGallery::Start() {
  CosmeticsManager::Init();
  std::string error;
  // Without the model there is nothing to dress, so the error is logged and no stand is made.
  GameObject* model = Prefabs::Get("bear_model", &error);
  if (!model) {
    Log::Error(Cat("CosmeticsGallery: ", error));
    return;
  }
  // In unlock order, so the sheet reads like the catalogue's table.
  std::vector<const Cosmetic*> items;
  // These pointers lead into cosmeticList, so the list must not be rebuilt while they are in use.
  for (const Cosmetic& c : CosmeticsManager::cosmeticList) items.push_back(&c);
  std::sort(items.begin(), items.end(), [](const Cosmetic* a, const Cosmetic* b) { return a->unlockId < b->unlockId; });
  const int cols = std::clamp(columns, 1, 1000);  // a damaged count must not overflow the row sum
  // Rounds up so a partly filled last row counts: 46 items in 8 columns give 53 / 8 = 6 rows.
  const int rows = ((int)items.size() + cols - 1) / cols;
  for (size_t i = 0; i < items.size(); ++i) {
    const int col = (int)i % cols, row = (int)i / cols;
    // Columns are centred on x = 0 and row 0 is the highest: with 8 columns at 1.5 spacing, column
    // 0 lies at -5.25.
    const Vector3 at((col - (cols - 1) * 0.5f) * spacing.x, ((rows - 1) - row) * spacing.y, 0);
    GameObject* stand = gameObject()->scene()->CreateGameObject(Cat("Item ", items[i]->unlockId), transform());
    stand->transform()->SetLocalPosition(at + Vector3(0, 0.93f, 0));
    // Companion looks ride on the bear's back: those bears turn to show it.
    const bool companion = items[i]->type == Cosmetic::CosmeticType::Vorire;
    stand->transform()->SetLocalEulerAngles(Vector3(0, companion ? 30.0f : 180.0f, 0));
    GameObject* bear = Instantiate(model, stand->transform());
    bear->SetName("bear");
    bear->transform()->SetLocalPosition(Vector3(0, -0.93f, 0));
    bear->transform()->SetLocalRotation(Quaternion::identity());
    auto* look = stand->AddComponent<BearCosmetics>();
    look->playerMaterial = CosmeticsManager::defaultSkin;
    look->DisplayCosmetic(items[i]->unlockId, items[i]->type);

    GameObject* label = gameObject()->scene()->CreateGameObject("Label", stand->transform());
    label->transform()->SetLocalPosition(Vector3(0, -1.05f, 0));
    // Undoes the stand's turn (30 + 330 or 180 + 180 make 360), so all labels face the same way.
    label->transform()->SetLocalEulerAngles(Vector3(0, companion ? 330.0f : 180.0f, 0));
    auto* text = label->AddComponent<TextMesh>();
    text->text = Cat(items[i]->unlockId, " ", items[i]->name);
    text->characterSize = 0.2f;
    text->color = Color::FromHex(0x3B2A1E);
  }
}

}  // namespace bt
