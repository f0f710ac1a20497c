// Items on a bear model: equip and unequip, the bear's own part hidden by the
// items that replace it, skins repainting fur-coloured items, companion looks,
// and calls that must change nothing.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/meta/BearCosmetics.h"
#include "game/meta/Cosmetics.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "tests/support/EngineFixture.h"

namespace bt {
namespace {

using CType = Cosmetic::CosmeticType;

// Builds a bare bear without a player or physics: a stand named Bear, the model under it named
// bear, and BearCosmetics on the stand. The tests call DisplayCosmetic and then read the renderers
// to see what changed.
class BearLook : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Has to come first, because the default skin handed to the component below is read from the
    // manager.
    CosmeticsManager::Init();
    Scene& s = NewScene("wardrobe");
    GameObject* stand = s.CreateGameObject("Bear");
    std::string err;
    GameObject* model = Instantiate(Prefabs::Get("bear_model", &err), stand->transform());
    // A fatal failure in SetUp keeps the test body from running, so `look` is not used while it is
    // still null.
    ASSERT_NE(model, nullptr) << err;
    // Part builds its paths from this lower-case name.
    model->SetName("bear");
    look = stand->AddComponent<BearCosmetics>();
    look->playerMaterial = CosmeticsManager::defaultSkin;
    Step(1);
  }
  // Gives null for an unknown path, and Drawn and ColorOf use the result unchecked, so a mistyped
  // part crashes instead of failing.
  GameObject* Part(const std::string& path) { return scene().Find("Bear/bear/" + path); }
  bool Drawn(const std::string& path) { return Part(path)->GetComponent<Renderer>()->enabled(); }
  Color ColorOf(const std::string& path) { return Part(path)->GetComponent<Renderer>()->sharedMaterial()->color(); }
  // Reads the colour from the material asset itself, so expected colours follow the asset and are
  // not repeated here.
  Color MaterialColor(const std::string& materialName) {
    return Assets::Load<Material>(CosmeticsManager::MaterialResource(materialName))->color();
  }

  BearCosmetics* look = nullptr;
};

TEST_F(BearLook, ItemsGoIntoTheirSlotAndComeOff) {
  struct Case {
    int id;
    CType type;
    const char* slot;
    const char* model;
    const char* ownPart;
    bool hidesOwnPart;
  };
  // Each type has one item that leaves the bear's part visible and one that replaces it: the crown
  // sits on the head, while the swollen bear takes its place.
  const Case cases[] = {
      {7, CType::Hat, "head/cosmetic", "cosmetics/crown", "head", false},
      {13, CType::Hat, "head/cosmetic", "cosmetics/swollen_bear", "head", true},
      {15, CType::Body, "body/cosmetic", "cosmetics/fat_body", "body", true},
      {17, CType::Body, "body/cosmetic", "cosmetics/bowtie", "body", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    look->DisplayCosmetic(c.id, c.type);
    GameObject* slot = Part(c.slot);
    EXPECT_TRUE(slot->activeSelf());
    // The name shows that the right model was requested, and the placeholder check that a real
    // mesh was found for it.
    EXPECT_EQ(slot->GetComponent<MeshRenderer>()->mesh->name, c.model);
    EXPECT_FALSE(slot->GetComponent<MeshRenderer>()->mesh->placeholder);
    EXPECT_EQ(Drawn(c.ownPart), !c.hidesOwnPart);
    // The part's pieces (snout, ears, belly) go with it; the companion stays.
    const char* piece = c.type == CType::Hat ? "head/snout" : "body/belly";
    EXPECT_EQ(Drawn(piece), !c.hidesOwnPart);
    EXPECT_TRUE(Drawn("body/vorire/puff"));
    EXPECT_EQ(look->shown(c.type), c.id);

    // Id 0 means no item: the slot is switched off and the bear's own part is drawn again, whether
    // or not it had been hidden.
    look->DisplayCosmetic(0, c.type);
    EXPECT_FALSE(slot->activeSelf());
    EXPECT_TRUE(Drawn(c.ownPart));
    EXPECT_TRUE(Drawn(piece));
    EXPECT_EQ(look->shown(c.type), 0);
  }
}

TEST_F(BearLook, AnItemOfAnotherTypeChangesNothing) {
  look->DisplayCosmetic(7, CType::Hat);
  // A known item of the wrong type is ignored and leaves both slots alone. An unknown id, as in
  // the 99 below, clears the slot instead.
  look->DisplayCosmetic(7, CType::Body);  // the crown is a head item
  EXPECT_FALSE(Part("body/cosmetic")->activeSelf());
  EXPECT_TRUE(Part("head/cosmetic")->activeSelf());
  look->DisplayCosmetic(99, CType::Hat);  // no such item: back to the bear's own look
  EXPECT_FALSE(Part("head/cosmetic")->activeSelf());
}

TEST_F(BearLook, SkinsRepaintTheFurAndFurColouredItems) {
  const Color fur = CosmeticsManager::defaultSkin->color();
  look->DisplayCosmetic(10, CType::Hat);  // big ears, in the bear's fur
  EXPECT_EQ(ColorOf("head/cosmetic"), fur);
  look->DisplayCosmetic(14, CType::Skin);  // polar bear
  const Color polar = MaterialColor("Polar Bear");
  // The ears were put on before the skin changed, so the skin has to repaint an item already worn
  // as well as the bear's own fur.
  for (const char* p : {"head", "body", "arm_l", "leg_r", "head/ear_l", "head/cosmetic"}) EXPECT_EQ(ColorOf(p), polar) << p;
  EXPECT_NE(ColorOf("head/snout"), polar) << "the muzzle keeps its own colour";
  EXPECT_NE(ColorOf("body/vorire/puff"), polar);
  look->DisplayCosmetic(0, CType::Skin);
  EXPECT_EQ(ColorOf("head"), fur);
  EXPECT_EQ(ColorOf("head/cosmetic"), fur);
  // An item with a colour of its own keeps it under any skin.
  look->DisplayCosmetic(2, CType::Hat);
  // The cap is already on when this skin is applied, so a repaint that touched every worn item
  // would change its colour.
  look->DisplayCosmetic(18, CType::Skin);
  EXPECT_EQ(ColorOf("head/cosmetic"), MaterialColor("Red Cap"));
}

TEST_F(BearLook, CompanionLooksColourOnlyItsBody) {
  // Read before any look is applied, to show later that only the puff was recoloured.
  const Color eye = ColorOf("body/vorire/eye_l");
  look->DisplayCosmetic(20, CType::Vorire);
  EXPECT_EQ(ColorOf("body/vorire/puff"), MaterialColor("Red Vorire"));
  EXPECT_EQ(ColorOf("body/vorire/eye_l"), eye);
  look->DisplayCosmetic(42, CType::Vorire);
  EXPECT_EQ(ColorOf("body/vorire/puff"), MaterialColor("Ghost Vorire"));
  look->DisplayCosmetic(0, CType::Vorire);
  EXPECT_EQ(ColorOf("body/vorire/puff"), CosmeticsManager::defaultVorire->color());
}

TEST_F(BearLook, EveryModelAndMaterialOfTheCatalogueExists) {
  for (const Cosmetic& c : CosmeticsManager::cosmeticList) {
    SCOPED_TRACE(c.unlockId);
    EXPECT_NE(c.material, nullptr) << c.materialName;
    if (c.type == CType::Hat || c.type == CType::Body) {
      // Stops the whole test at the first missing model, since the next two lines read through the
      // pointer. A missing material is only noted, and the loop goes on.
      ASSERT_NE(c.model, nullptr) << c.modelName;
      EXPECT_FALSE(c.model->placeholder);
      EXPECT_GT(c.model->vertexCount(), 0);
    }
  }
}

TEST_F(BearLook, ThePlayerWearsTheCurrentSavesItemsAndKeepsItsHurtTintOnItsOwnFur) {
  // Needed here because a whole scene with a player is loaded, while the fixture only builds a
  // model.
  testing::CreateHeadlessSystems();
  // Written before the scene loads, so the bear can pick the items up as it starts. The first
  // entry is the hat and the third the skin; 0 leaves a slot empty.
  SaveManager::GetCurrentSave().equipedCosmetics = {26, 0, 22, 0};  // santa hat, pink fur
  std::string err;
  ASSERT_TRUE(SceneManager::LoadSceneNow("playground", &err)) << err;
  Step(1);
  Scene& s = scene();
  GameObject* hat = s.Find("Bear/bear/head/cosmetic");
  ASSERT_NE(hat, nullptr);
  EXPECT_TRUE(hat->activeSelf());
  auto* pc = s.Find("Bear")->GetComponent<PlayerController>();
  const Color pink = Assets::Load<Material>(CosmeticsManager::MaterialResource("Pink Bear"))->color();
  // Compares the materials themselves and not their colours: the body must be drawn with the very
  // material the player tints, or the hurt flash would not show.
  EXPECT_EQ(s.Find("Bear/bear/body")->GetComponent<Renderer>()->sharedMaterial(), pc->playerMaterial);
  EXPECT_EQ(pc->playerMaterial->color(), pink);
  // The player's material has to be its own copy of the skin. If it were the loaded asset, this
  // red would also show up in the check that follows.
  pc->playerMaterial->SetColor(Color::red());  // the hurt flash
  EXPECT_EQ(Assets::Load<Material>(CosmeticsManager::MaterialResource("Pink Bear"))->color(), pink)
      << "the shared skin is not tinted";
}

}  // namespace
}  // namespace bt
