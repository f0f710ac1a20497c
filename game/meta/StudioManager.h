#pragma once
// The dressing room of the hub: a trigger volume where the bear stands on the
// turntable while an orbiting camera shows it, with a panel of four tabs
// (head items, body items, skins, companion colours) listing what the save
// owns, and a case that costs 75 coins: a strip of seven reused tiles runs
// past a marker, slows down and stops on the prize. A new prize is unlocked,
// one already owned is paid back by rarity. Equipping writes the item into
// the save and puts it on the bear at once.
//
// The panel is a world-space canvas held in front of the main camera by
// "Studio UI Camera", so the item tiles can carry small 3D models (child 0 a
// bear head, body or companion, child 1 the item) drawn over their
// backgrounds.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Type.h"
#include "game/meta/Cosmetics.h"

namespace bt {

class AudioClip;
class Mesh;
class Text;

class StudioManager : public Behaviour {
  BT_COMPONENT(StudioManager)
 public:
  // The shop is open; the pause key, the on-screen buttons and the hub's
  // other behaviours hold still while it is.
  static inline bool isRunning = false;
  // Each test and each fresh run starts closed.
  static inline const bool kReset = (StaticReset::Add([] { isRunning = false; }), true);

  static constexpr int kCasePrice = 75;
  static constexpr int kStripTiles = 7;
  static constexpr float kTileStep = 220;
  static constexpr float kStripLength = kStripTiles * kTileStep;  // 1540
  static constexpr float kMarkerX = 645;
  static constexpr float kGridStep = 140;
  static const Vector2 kStartAngle;  // (200, -12)

  // Coins paid back for a prize already owned.
  static int PayBack(Cosmetic::Rarity rarity);
  // One frame of the strip's slow-down.
  static float NextInertia(float inertia, float dt);

  // Scene-set.
  Ref<Text> moneyDisplay;
  std::vector<Color> rarityColors;  // tile background by rarity
  std::shared_ptr<Mesh> head, body, vorire;  // preview meshes of the tiles' child 0
  Ref<GameObject> studioUI;        // "Studio UI"; found at start when unset
  Ref<GameObject> studioUICamera;  // "Studio UI Camera"; found at start when unset
  std::shared_ptr<AudioClip> tickSound;   // a tile passing the marker
  std::shared_ptr<AudioClip> prizeSound;  // the reveal
  float orbitDistance = 3;
  // The preview meshes are this part of the bear's own head and body, and
  // the items on a tile are drawn at the same part of their size.
  float previewItemScale = 0.6f;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  // A room that goes with its scene while open leaves the flag clear.
  void OnDestroy() override;

  void Open();
  void Exit();
  void InitUI();
  void SetCosmetic(int id);
  void OpenCase();
  Routine CaseOpening();
  void CloseWinTab();
  void SwitchTab(int tab);
  void SetItemDisplay(Transform* itemHolder, int cosmetic);

  int money() const { return money_; }
  int currentTab() const { return currentTab_; }
  Vector2 cameraAngle() const { return cameraAngle_; }
  // The case being played: its strip is moving, or the prize is shown.
  bool caseRunning() const { return caseRunning_; }
  // How far the strip moved in the last case (canvas units), and its prize.
  float lastCaseTravel() const { return lastTravel_; }
  int lastPrize() const { return lastPrize_; }
  // The grid of a tab (child `tab` of "Main/Panel/Viewport").
  Transform* Grid(int tab) const;
  Transform* UI(const std::string& path) const;

  static void ResetStatics();

 private:
  void FindObjects();
  bool WinShownNow() const;
  void ShowMoney();
  void SetCaseButton();
  void PlaceRig();
  void ClipGridModels();
  void Unlock(Transform* tile, int position);
  void MarkWorn(int tab);
  Vector2 DragInput();

  int money_ = 0;
  Vector2 cameraAngle_{200, -12};
  bool initUI_ = false;
  int currentTab_ = 0;
  bool caseRunning_ = false;
  float lastTravel_ = 0;
  int lastPrize_ = -1;
  bool pointerDragging_ = false;
  bool found_ = false;
  bool opened_ = false;  // this room raised isRunning
};

}  // namespace bt
