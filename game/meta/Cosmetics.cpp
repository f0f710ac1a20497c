/*
 * Turns a fixed table of wearable items into a sorted list with meshes and materials resolved, and
 * answers lookups and random draws on it. Init fills the list and the two default materials. The
 * draw and the lookups by unlock id read the list as it stands, so before Init they find nothing,
 * while CatalogueSize runs Init itself. Positions come from the sort, so anything kept for long
 * should hold the unlock id instead. ResetStatics empties everything, and the next Init builds it
 * anew.
 */
#include "game/meta/Cosmetics.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Assets.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/StaticReset.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/save/SaveData.h"

namespace bt {

namespace {

using Type = Cosmetic::CosmeticType;
using R = Cosmetic::Rarity;

// One table line in plain constants, which lets the whole table be constexpr; the strings and
// assets are made only when Init builds a Cosmetic from it. An empty model marks an item that
// changes just a material, as the Skin and Vorire rows do.
struct Row {
  int id;
  const char* name;
  const char* model;
  const char* material;
  Type type;
  R rarity;
  bool hideBody;
};

// In the order of construction; the unlock ids are the save's references and
// never change.
constexpr Row kTable[] = {
    {1, "土匪面具", "bandit_mask", "Fez 1", Type::Hat, R::Common, false},
    {2, "小红帽", "cap", "Red Cap", Type::Hat, R::Common, false},
    {3, "小蓝帽", "cap", "Blue Cap", Type::Hat, R::Common, false},
    {4, "独角兽", "ice_cream_cap", "Ice Cream", Type::Hat, R::Rare, false},
    {5, "马克", "punk_hair", "Punk Hair", Type::Hat, R::Common, false},
    {6, "土耳其毡帽", "fez", "Fez 1", Type::Hat, R::Common, false},
    {7, "皇冠", "crown", "Gold Coin", Type::Hat, R::Epic, false},
    {8, "白目", "white_eyes", "White Glow", Type::Hat, R::Common, false},
    {9, "卡姿兰大眼", "big_eyes", "Big Eyes", Type::Hat, R::Rare, false},
    {10, "招风耳", "big_ears", "Player", Type::Hat, R::Common, false},
    {11, "长发", "long_hair", "Fez 1", Type::Hat, R::Common, false},
    {12, "防毒面具", "gas_mask", "Gas Mask", Type::Hat, R::Rare, false},
    {13, "头部肿胀", "swollen_bear", "Player", Type::Hat, R::Rare, true},
    {14, "北极熊", "", "Polar Bear", Type::Skin, R::Common, false},
    {15, "胖熊", "fat_body", "Player", Type::Body, R::Rare, true},
    {16, "肌肉熊", "muscular_body", "Player", Type::Body, R::Rare, true},
    {17, "领结", "bowtie", "Red Cap", Type::Body, R::Common, false},
    {18, "黄金熊", "", "Gold Bear", Type::Skin, R::Epic, false},
    {19, "黄金希卡", "", "Gold Vorire", Type::Vorire, R::Epic, false},
    {20, "红希卡", "", "Red Vorire", Type::Vorire, R::Common, false},
    {21, "绿希卡", "", "Green Vorire", Type::Vorire, R::Common, false},
    {22, "粉粉熊", "", "Pink Bear", Type::Skin, R::Rare, false},
    {23, "眼镜", "glasses", "Red Cap", Type::Hat, R::Common, false},
    {24, "卡帕勒斯装束", "capitalus_body", "Capitalus", Type::Body, R::Rare, true},
    {25, "天使环", "angel_ring", "Gold Coin", Type::Hat, R::Rare, false},
    {26, "圣诞帽", "santa_hat", "Santa", Type::Hat, R::Rare, false},
    {27, "大胡子", "beard", "Fez 1", Type::Hat, R::Common, false},
    {28, "头部反转", "reversed_head", "Player", Type::Hat, R::Rare, true},
    {29, "暗黑希卡", "", "Dark Vorire", Type::Vorire, R::Rare, false},
    {30, "纯白胡子", "beard", "Santa", Type::Hat, R::Common, false},
    {31, "银发", "long_hair", "Santa", Type::Hat, R::Common, false},
    {32, "圣诞老熊", "santa_set", "Santa", Type::Hat, R::Epic, false},
    {33, "商务熊", "shirt", "Business Bear", Type::Body, R::Rare, true},
    {34, "红T恤", "shirt", "Red Shirt", Type::Body, R::Common, true},
    {35, "复古熊", "", "Retro Bear", Type::Skin, R::Rare, false},
    {36, "复古希卡", "", "Retro Vorire", Type::Vorire, R::Rare, false},
    {37, "香蕉帽", "banana_hat", "Banana", Type::Hat, R::Rare, false},
    {38, "圣诞老熊服饰", "shirt", "Santa Suit", Type::Body, R::Rare, true},
    {39, "沙漠-熊", "", "Desert Bear", Type::Skin, R::Common, false},
    {40, "鳄了么", "", "Crocodile Bear", Type::Skin, R::Rare, false},
    {41, "狐了么", "fennec_bear", "Player", Type::Hat, R::Rare, true},
    {42, "恶鬼希卡", "", "Ghost Vorire", Type::Vorire, R::Rare, false},
    {43, "彩虹熊", "", "Rainbow Bear", Type::Skin, R::Epic, false},
    {44, "真·熊面具", "bear_mask", "Bear Mask", Type::Hat, R::Rare, false},
    {45, "中性面", "neutral_face", "Neutral Face", Type::Hat, R::Common, false},
    {46, "下头熊", "empty", "Player", Type::Hat, R::Rare, true},
};
constexpr int kTableSize = (int)(sizeof(kTable) / sizeof(kTable[0]));
// The save's unlock list is sized by the catalogue.
static_assert(kTableSize == SaveContent::kCatalogue, "the save record's catalogue size must match the table");

std::shared_ptr<Material> LoadMaterial(const std::string& materialName) {
  if (materialName.empty()) return nullptr;
  return Assets::Load<Material>(CosmeticsManager::MaterialResource(materialName));
}

// Finds the mesh on the child of the "cosmetics" prefab that bears the model's name. An empty
// name, a missing prefab, a missing child or a child without a MeshFilter each give null, so an
// item with an absent resource still enters the catalogue.
std::shared_ptr<Mesh> LoadModel(const std::string& modelName) {
  if (modelName.empty() || !Prefabs::Exists("cosmetics")) return nullptr;
  GameObject* holder = Prefabs::Get("cosmetics", nullptr);
  if (!holder) return nullptr;
  Transform* child = holder->transform()->Find(modelName);
  if (!child) return nullptr;
  auto* filter = child->gameObject()->GetComponent<MeshFilter>();
  return filter ? filter->mesh : nullptr;
}

[[maybe_unused]] const bool kInstall = [] {
  StaticReset::Add(&CosmeticsManager::ResetStatics);
  return true;
}();

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// isPlayerMaterial is declared before materialName, so it compares the argument before that is
// moved from; declaring it later would make the test read an emptied string. The loads sit in the
// body because they need the stored names, which are declared after model and material.
Cosmetic::Cosmetic(int id, std::string name_, std::string modelName_, std::string materialName_, CosmeticType type_,
                   Rarity rarity_, bool hideBody_)
    : unlockId(id),
      name(std::move(name_)),
      hideBody(hideBody_),
      type(type_),
      rarity(rarity_),
      isPlayerMaterial(materialName_ == "Player"),
      modelName(std::move(modelName_)),
      materialName(std::move(materialName_)) {
  model = LoadModel(modelName);
  material = LoadMaterial(materialName);
}

std::string CosmeticsManager::MaterialResource(const std::string& materialName) {
  if (materialName == "Player") return "materials/bear_fur";
  if (materialName == "Vorire") return "materials/vorire";
  std::string slug;
  slug.reserve(materialName.size());
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold. "Fez 1" becomes "fez_1".
  for (char c : materialName) slug.push_back(c == ' ' ? '_' : (char)std::tolower((unsigned char)c));
  return "materials/cosmetics/" + slug;
}

// A filled list is the sign that the work is done, so the default materials are not loaded again
// either. The list is built and sorted locally, then moved into place whole.
void CosmeticsManager::Init() {
  if (!cosmeticList.empty()) return;
  std::vector<Cosmetic> list;
  list.reserve(kTableSize);
  for (const Row& r : kTable) list.emplace_back(r.id, r.name, r.model, r.material, r.type, r.rarity, r.hideBody);
  // Names compare byte by byte (code point order for UTF-8): the same order
  // on every machine, whatever the locale.
  std::stable_sort(list.begin(), list.end(), [](const Cosmetic& a, const Cosmetic& b) {
    // Type outranks rarity, and rarity outranks name. The 26 hats take positions 0 to 25, then
    // come the two common body items: unlock id 34 at 26 and id 17 at 27, because the first
    // character of 34's name has the lower code point. Adding a hat would shift both.
    if (a.type != b.type) return a.type < b.type;
    if (a.rarity != b.rarity) return a.rarity < b.rarity;
    return a.name < b.name;
  });
  cosmeticList = std::move(list);
  defaultSkin = LoadMaterial("Player");
  defaultVorire = LoadMaterial("Vorire");
}

int CosmeticsManager::CatalogueSize() {
  Init();
  return (int)cosmeticList.size();
}

// Returns a position in the sorted list, not an unlock id; a caller that saves the result must
// read unlockId from that entry.
int CosmeticsManager::GetRandomID() {
  const int count = (int)cosmeticList.size();
  if (count == 0) return -1;
  const int r = Random::Range(0, 101);
  // r runs from 0 to 100: 70 is still Common, 71 to 95 are Rare, and 96 to 100 are Epic. Premium
  // is never drawn.
  const Cosmetic::Rarity wanted = r <= 70 ? R::Common : r <= 95 ? R::Rare : R::Epic;
  // A catalogue without the wanted rarity would never end the draw below.
  const bool present = std::any_of(cosmeticList.begin(), cosmeticList.end(),
                                   [&](const Cosmetic& c) { return c.rarity == wanted; });
  for (;;) {
    const int pos = Random::Range(0, count);
    // Redrawing until the rarity fits keeps the choice even among the items of that rarity. When
    // none has it, the first position drawn is taken, whatever its rarity.
    if (!present || cosmeticList[(size_t)pos].rarity == wanted) return pos;
  }
}

// A linear search, since the list is ordered by type, rarity and name and not by id. Id 17 gives
// position 27.
int CosmeticsManager::GetFromUnlockId(int unlockId) {
  for (size_t i = 0; i < cosmeticList.size(); ++i)
    if (cosmeticList[i].unlockId == unlockId) return (int)i;
  return -1;
}

// The pointer leads into cosmeticList itself, so it must not be kept across ResetStatics, which
// destroys the entries.
const Cosmetic* CosmeticsManager::FindByUnlockId(int unlockId) {
  const int pos = GetFromUnlockId(unlockId);
  return pos < 0 ? nullptr : &cosmeticList[(size_t)pos];
}

// Clearing the list is also what allows Init to run again. The shared pointers drop only this
// class's hold on the materials; other holders keep theirs.
void CosmeticsManager::ResetStatics() {
  cosmeticList.clear();
  defaultSkin.reset();
  defaultVorire.reset();
}

}  // namespace bt
