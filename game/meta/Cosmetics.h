#pragma once
// The cosmetic catalogue: every hat, body item, fur skin and companion colour
// the bear can own. The save refers to an item only by its stable unlock id
// (1..46); a catalogue position is an index into the sorted list and may
// change between versions.
//
// The catalogue is plain data: it is built once per run (Init, idempotent) and
// the save record is sized by it, so it is built on demand the first time the
// record asks for its size, whatever scene the game starts in.
#include <memory>
#include <string>
#include <vector>

namespace bt {

class Mesh;
class Material;

class Cosmetic {
 public:
  enum class CosmeticType : int { Hat = 0, Body = 1, Skin = 2, Vorire = 3 };
  enum class Rarity : int { Common = 0, Rare = 1, Epic = 2, Premium = 3 };

  int unlockId = 0;
  std::string name;  // shown as it is in every language
  std::shared_ptr<Mesh> model;  // head and body items; null when the resource is missing
  std::shared_ptr<Material> material;  // null when the resource is missing or not a material
  bool hideBody = false;  // the bear's own head (hats) or body (body items) is hidden while worn
  CosmeticType type = CosmeticType::Hat;
  Rarity rarity = Rarity::Common;
  bool isPlayerMaterial = false;  // takes the colour of the bear's current fur

  // The resource names the entry was built from, kept so a display can
  // resolve them again (or report which one is missing).
  std::string modelName;
  std::string materialName;

  Cosmetic() = default;
  // Resolves the model (child `modelName` of the "cosmetics" prefab) and the
  // material (see CosmeticsManager::MaterialResource) when they exist.
  Cosmetic(int id, std::string name, std::string modelName, std::string materialName, CosmeticType type,
           Rarity rarity, bool hideBody);
};

class CosmeticsManager {
 public:
  // Sorted by type, then rarity, then name; empty until Init.
  static inline std::vector<Cosmetic> cosmeticList;
  static inline std::shared_ptr<Material> defaultSkin;    // the bear's own fur ("Player")
  static inline std::shared_ptr<Material> defaultVorire;  // the companion's own colour ("Vorire")

  // Builds the catalogue once; later calls change nothing.
  static void Init();
  // A catalogue position for a case opening: the rarity is drawn first
  // (Common 71, Rare 25, Epic 5 chances in 101), then a uniform position of
  // that rarity. -1 only when the catalogue is empty.
  static int GetRandomID();
  // Position of the entry with `unlockId`, -1 when none (0 always gives -1).
  static int GetFromUnlockId(int unlockId);
  // The entry with `unlockId`, or null.
  static const Cosmetic* FindByUnlockId(int unlockId);
  // Entries in the table (the save's unlock list holds one more flag).
  static int CatalogueSize();

  // Asset name of a catalogue material: "Player" is the bear's fur
  // ("materials/bear_fur"), "Vorire" the companion's colour
  // ("materials/vorire"), any other name lives under "materials/cosmetics/"
  // in lower case with spaces as underscores ("Red Cap" ->
  // "materials/cosmetics/red_cap").
  static std::string MaterialResource(const std::string& materialName);

  static void ResetStatics();
};

}  // namespace bt
