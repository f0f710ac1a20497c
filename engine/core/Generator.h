#pragma once
// Components that build content from their fields: terrain meshes, scattered
// props, objects placed along a line. A scene file stays short because it
// holds the recipe, not the result.
//
// Generators run once: when the scene file has been built (before anything
// wakes, so the validator, the dump and the game all see the same objects),
// or at Awake for a copy made at run time. A generator that needs another's
// result (props on a terrain) calls EnsureGenerated on it first.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class ContentGenerator : public Component {
  BT_COMPONENT(ContentGenerator)
 public:
  void Awake() override { EnsureGenerated(); }
  void OnCloned(const Component& source) override;
  void EnsureGenerated();
  bool generated() const { return generated_; }

  // Runs every generator of the scene in object order; problems go to
  // `errors` (with the scene file's name) instead of the log.
  static void GenerateScene(Scene& scene, const std::string& file, std::vector<std::string>* errors);

 protected:
  virtual void Generate() = 0;
  // A fault in the recipe (a missing prefab): reported with this object's path.
  void Report(const std::string& message) const;
  // A copy of a prefab below `parent`, posed in the parent's space; null (reported) when missing.
  GameObject* SpawnPrefab(const std::string& prefab, Transform* parent, const Vector3& localPos,
                          const Quaternion& localRot, const Vector3& localScale = {1, 1, 1});

 public:
  static constexpr int kMaxObjects = 20000;

 private:
  int spawned_ = 0;
  bool generated_ = false;
  bool generating_ = false;
};

}  // namespace bt
