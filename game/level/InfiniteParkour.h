#pragma once
// The arcade's endless course. It is built in parts of 15 pieces while the
// bear runs it; each part is of one kind (ParkourType) and ends with a jump
// pad that throws the bear up to the start of the next part. A ParkourTrigger
// by each pad builds one further part when the bear reaches it, so the course
// always reaches one part ahead. Every piece raises the difficulty by one:
// gaps widen, heights vary more, ice tilts more, more coins are placed. A fall
// or a death rebuilds the course from the start (Reset).
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Material;

class InfiniteParkour : public Behaviour {
  BT_COMPONENT(InfiniteParkour)
 public:
  enum class ParkourType : int { Normal = 0, Vertical = 1, Water = 2, Ice = 3 };

  // Scene-set templates (kept under the hidden "Arcade Blocks").
  Ref<GameObject> platform;      // its renderers take a border and a fill material
  Ref<GameObject> waterBlock;
  Ref<GameObject> verticalWall;  // scaled to the size of a vertical part
  Ref<GameObject> iceBlock;
  ParkourType currentType = ParkourType::Normal;
  // Pairs: platformBorders[k] goes with platformFills[k].
  std::vector<std::shared_ptr<Material>> platformFills;
  std::vector<std::shared_ptr<Material>> platformBorders;
  Ref<Transform> coinsHolder;     // "Coins": child 0 is the coin template
  Ref<Transform> jumpPadsHolder;  // "Jump Pads": child 0 is the jump-pad template
  Vector3 pos;                    // where the next piece goes
  int difficulty = 0;             // pieces since the last reset
  // Coins per piece by difficulty band (difficulty / 15, at most 4).
  static constexpr float coinAmounts[5] = {0.333f, 0.5f, 1, 2, 3};
  static constexpr int kPiecesPerPart = 15;

  void Start() override;
  void Update() override;
  void Reset();
  void GenerateNextPart();
  GameObject* CreatePlatform(Vector3 p);

  // What the course holds since the last reset, in building order: for the
  // autopilot, the tests and the report.
  struct Piece {
    Vector3 position;  // the cursor where it was placed
    ParkourType kind = ParkourType::Normal;
    bool platform = false;    // a platform (else a water or ice block)
    int part = 0;             // index of its part since the reset
    int index = -1;           // 0..14 within the part; -1 for a run's starting platform
    int dx = 0, dy = 0, dz = 0;  // the drawn offset, in tenths
    int rx = 0, rz = 0;          // ice: the drawn tilt, in tenths of a degree
    int coins = 0;
    Ref<GameObject> object;
  };
  struct Part {
    ParkourType kind = ParkourType::Normal;
    int firstPiece = 0;  // index into pieces()
    int coins = 0;
    Vector3 jumpPad;     // where its pad stands
    Ref<GameObject> pad;
    float startZ = 0;    // the cursor's z where the part began (never falls part to part)
    std::vector<Ref<GameObject>> objects;  // everything placed for it
    bool active = true;
  };
  const std::vector<Piece>& pieces() const { return pieces_; }
  const std::vector<Part>& parts() const { return parts_; }
  int resets() const { return resets_; }
  // Parts this far behind the bear's part, or ahead of it, are switched off
  // (kept, not removed) so that a long run costs a frame no more than a
  // short one; they are far out of sight.
  static constexpr int kPartsKeptBehind = 1, kPartsKeptAhead = 2;

 private:
  GameObject* Place(const GameObject* tmpl, Transform* parent, Vector3 at, Quaternion rot);
  GameObject* PlaceCoin(Vector3 at);
  void SetPartActive(Part& part, bool on);
  void RefreshCoins();
  void Publish();

  std::vector<Piece> pieces_;
  std::vector<Part> parts_;
  std::vector<int> on_;  // parts switched on
  int resets_ = 0;
  int bestParts_ = 0;
};

using ParkourType = InfiniteParkour::ParkourType;

// A volume by a part's jump pad: when the bear enters, one more part is
// built and the volume removes itself (each fires once).
class ParkourTrigger : public Behaviour {
  BT_COMPONENT(ParkourTrigger)
 public:
  void OnTriggerEnter(Collider* other) override;

 private:
  bool fired_ = false;
};

}  // namespace bt
