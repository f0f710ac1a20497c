/*
 * Tests built level scenes against the rules of a level and turns each breach into one line of
 * text. Check goes through the rules in turn and carries on after a failure, so one run can report
 * several problems; two geometry helpers tell it whether a coin's position lies within a solid
 * collider. The bear numbers gathered from the cages are kept for the later key test, so the cages
 * have to be read first. During static initialisation a validator is registered that loads the
 * scene files whose names LevelNumber accepts, runs Check on them and appends the results to the
 * shared error list.
 */
#include "game/level/LevelRules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/physics/Physics.h"
#include "engine/world/Terrain.h"
#include "game/level/BearCage.h"
#include "game/level/CoinDoor.h"
#include "game/level/Collectible.h"
#include "game/meta/CinematicTrigger.h"

namespace bt {
namespace LevelRules {

// The length test admits a single digit from 1 to 9 only: "level_2" gives 2, while "level_10" has
// eight characters and gives 0. The validator relies on 0 being false to filter out other scenes.
int LevelNumber(const std::string& name) {
  if (name.size() != 7 || name.compare(0, 6, "level_") != 0 || name[6] < '1' || name[6] > '9') return 0;
  return name[6] - '0';
}

// Looks at direct children only, so a coin nested deeper is not counted. A scene without "Coins"
// gives 0, which Check then reports as too few.
int CoinCount(Scene& scene) {
  GameObject* coins = scene.Find("Coins");
  if (!coins) return 0;
  int n = 0;
  for (Transform* c : coins->transform()->children())
    if (c->gameObject()->CompareTag("Coin")) ++n;
  return n;
}

namespace {

// A point strictly inside a solid box collider, by the box's own axes
// (a coin resting on top of a crate is fine; one inside it is not).
bool InsideBox(const BoxCollider& box, const Vector3& p) {
  // Working in the box's local space takes care of its rotation and lets the point be compared
  // with the unscaled size.
  Transform* t = box.transform();
  Vector3 local = t->InverseTransformPoint(p) - box.center;
  Vector3 s = t->lossyScale();
  for (int i = 0; i < 3; ++i) {
    float half = box.size[i] * 0.5f;
    // Converts a tolerance of 0.05 world units to local units. A box of size 1 at scale 2 has half
    // 0.5 and margin 0.025, so a point counts as inside below 0.475 local, or 0.95 world units
    // from the centre. The lower bound on the scale prevents a division by zero on a flattened
    // axis.
    float margin = 0.05f / std::max(std::fabs(s[i]), 1e-4f);
    if (std::fabs(local[i]) >= half - margin) return false;
  }
  return true;
}

// Inside a solid sphere or capsule (houses, trees, rocks), by its own axis.
bool InsideRound(const Collider& c, const Vector3& p) {
  Transform* t = c.transform();
  Vector3 s = t->lossyScale();
  Vector3 centre = t->TransformPoint(c.center);
  if (auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
    // The largest axis scale sets the radius: 0.5 at scale (1, 2, 1) gives 1, less the 0.05
    // tolerance. The r > 0 test matters because squaring a negative radius would make it positive
    // again.
    float r = sph->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) - 0.05f;
    return r > 0 && (p - centre).sqrMagnitude() < r * r;
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    // The clamp keeps the direction a valid index into the scale vector.
    int axis = std::clamp(cap->direction, 0, 2);
    float along = std::fabs(s[axis]);
    float across = axis == 0 ? std::max(std::fabs(s.y), std::fabs(s.z)) : axis == 1 ? std::max(std::fabs(s.x), std::fabs(s.z))
                                                                                  : std::max(std::fabs(s.x), std::fabs(s.y));
    float r = cap->radius * across;
    // The height includes both round caps, so the inner segment reaches half the height minus the
    // radius each way: height 2 and radius 0.5 at scale 1 give 0.5. A capsule shorter than its
    // caps ends up at 0 and is tested as a sphere.
    float half = std::max(0.0f, cap->height * along * 0.5f - r);
    Vector3 dir = t->rotation() * (axis == 0 ? Vector3::right() : axis == 1 ? Vector3::up() : Vector3::forward());
    // Projects the point on the axis and clamps it to the segment, which yields the nearest
    // segment point to measure the distance from.
    float k = std::clamp(Vector3::Dot(p - centre, dir), -half, half);
    float rr = r - 0.05f;
    return rr > 0 && (p - (centre + dir * k)).sqrMagnitude() < rr * rr;
  }
  return false;
}

}  // namespace

std::vector<std::string> Check(Scene& scene, int level, const std::string& file) {
  std::vector<std::string> out;
  auto fail = [&](const std::string& m) { out.push_back(file + ": " + m); };

  // Cages: the first eight children of "Cages", numbered for this level.
  std::vector<BearCage*> cages;
  if (GameObject* holder = scene.Find("Cages")) {
    // Children without a BearCage are skipped, while cages beyond the eighth are still collected
    // so that the count test can report them.
    for (Transform* c : holder->transform()->children())
      if (auto* cage = c->gameObject()->GetComponent<BearCage>()) cages.push_back(cage);
  } else {
    fail("no \"Cages\" object");
  }
  if ((int)cages.size() != kCages) fail(Cat("\"Cages\" holds ", cages.size(), " cages; a level holds exactly ", kCages));
  std::set<int> ids;
  // Bear numbers run on from level to level: level 2 starts at 8 and owns 8 to 15.
  const int first = (level - 1) * kCages;
  for (BearCage* c : cages) {
    if (c->bearID < first || c->bearID >= first + kCages)
      fail(Cat("cage \"", c->gameObject()->Path(), "\" has bear ", (int)c->bearID, ", not one of level ", level, "'s (", first, "..",
               first + kCages - 1, ")"));
    // The number is stored even if it was out of range above, so a key for that cage does not
    // raise a second complaint.
    if (!ids.insert(c->bearID).second) fail(Cat("bear ", (int)c->bearID, " has two cages"));
  }
  // Before the coin door has ever opened only the first cage holds its bear,
  // and the hub's level dialog names the level's first bear as that one.
  if (!cages.empty() && cages[0]->bearID != first)
    fail(Cat("the first cage, \"", cages[0]->gameObject()->Path(), "\", holds bear ", (int)cages[0]->bearID,
             "; it must hold the level's first bear, ", first, ", the one free before the coin door opens"));

  // One coin door.
  int doors = 0;
  for (GameObject* go : scene.allObjects())
    if (go->GetComponent<CoinDoor>()) ++doors;
  // The name is tested only when exactly one door exists.
  if (doors != 1) fail(Cat("a level holds one coin door; found ", doors));
  else if (!scene.Find("Coin Door") || !scene.Find("Coin Door")->GetComponent<CoinDoor>()) fail("the coin door is not the object \"Coin Door\"");

  // Keys open cages of this scene.
  for (GameObject* go : scene.allObjects()) {
    if (!go->CompareTag("Key")) continue;
    auto* k = go->GetComponent<Collectible>();
    if (k && !ids.count(k->keyID)) fail(Cat("key \"", go->Path(), "\" opens cage ", (int)k->keyID, ", which is not in the level"));
  }

  // Coins: enough of them, and none buried.
  const int coins = CoinCount(scene);
  if (coins < kMinCoins) fail(Cat("only ", coins, " coins under \"Coins\"; a level holds at least ", kMinCoins));
  std::vector<BoxCollider*> boxes;
  std::vector<Collider*> rounds;
  std::vector<Terrain*> terrains;
  for (GameObject* go : scene.allObjects()) {
    // The active state matters only in a live scene; before that, colliders of switched-off
    // objects count too.
    if (!go->activeInHierarchy() && scene.isLive()) continue;
    for (Collider* c : go->GetComponents<Collider>()) {
      // Triggers do not bury a coin, since they are volumes to pass through.
      if (c->isTrigger || !c->enabled()) continue;
      if (auto* b = dynamic_cast<BoxCollider*>(c)) boxes.push_back(b);
      else if (dynamic_cast<SphereCollider*>(c) || dynamic_cast<CapsuleCollider*>(c)) rounds.push_back(c);
    }
    if (auto* t = go->GetComponent<Terrain>()) terrains.push_back(t);
  }
  if (GameObject* holder = scene.Find("Coins"))
    for (Transform* c : holder->transform()->children()) {
      // Each child is tested whatever its tag, and one coin can yield several messages if it lies
      // in several solids.
      Vector3 p = c->position();
      // A coin needs 0.2 of clearance: over ground at height 5, one at 5.1 is reported. Contains
      // comes first so that the height is asked for only within the terrain.
      for (Terrain* t : terrains)
        if (t->Contains(p.x, p.z) && p.y < t->HeightAt(p.x, p.z) + 0.2f)
          fail(Cat("coin \"", c->gameObject()->Path(), "\" at (", p.x, ", ", p.y, ", ", p.z, ") is in the ground"));
      for (BoxCollider* b : boxes)
        if (InsideBox(*b, p))
          fail(Cat("coin \"", c->gameObject()->Path(), "\" at (", p.x, ", ", p.y, ", ", p.z, ") is inside \"", b->gameObject()->Path(), "\""));
      for (Collider* r : rounds)
        if (InsideRound(*r, p))
          fail(Cat("coin \"", c->gameObject()->Path(), "\" at (", p.x, ", ", p.y, ", ", p.z, ") is inside \"", r->gameObject()->Path(), "\""));
    }

  // Where a run starts, and the valley's introduction.
  if (!scene.Find("Speedrun Start")) fail("no \"Speedrun Start\" object");
  bool intro = false;
  for (GameObject* go : scene.allObjects())
    if (auto* ct = go->GetComponent<CinematicTrigger>(); ct && ct->isIntro) intro = true;
  if (!intro) fail("no intro trigger (a CinematicTrigger with isIntro)");
  return out;
}

namespace {
// The lambda is called on the spot for its side effect; the constant exists only to make that call
// happen at start-up.
[[maybe_unused]] const bool kValidator = [] {
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    // With an error code, a missing scenes folder gives an empty listing instead of an exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Assets::PathOf("scenes"), ec))
      if (e.path().extension() == ".json" && LevelNumber(e.path().stem().string())) names.push_back(e.path().stem().string());
    // Directory order is unspecified, so sorting keeps the order of the messages stable between
    // runs.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      std::vector<std::string> loadErrors;  // reported by the scene check itself
      const std::string file = "assets/scenes/" + n + ".json";
      auto scene = SceneLoader::LoadFile(Assets::PathOf("scenes/" + n + ".json"), file, n, -1, loadErrors, false);
      if (!scene) continue;
      auto problems = Check(*scene, LevelNumber(n), file);
      errors.insert(errors.end(), problems.begin(), problems.end());
    }
  });
  return true;
}();
}  // namespace

}  // namespace LevelRules
}  // namespace bt
