#pragma once
// A headless scene where a kinematic sphere tagged "Player" stands in for the
// bear: the shared base of the level-object tests, which move it by hand.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {

class StandInFixture : public EngineTest {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;
  // The stand-in, far from everything until a test moves it.
  static constexpr const char* kBear = R"({"name": "Bear", "tag": "Player", "position": [0, 1, -60],
    "components": [{"type": "SphereCollider", "radius": 0.4}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})";

  void SetUp() override {
    EngineTest::SetUp();
    CreateHeadlessSystems();
  }
  // Loads the main camera (with its controller and music source), `head`
  // (the game manager by default), the stand-in and `objects`.
  void LoadWith(const std::string& objects,
                const std::string& head = R"({"prefab": "game_manager", "name": "GameManager"})") {
    LoadJson(R"({"name": "level_objects", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6],
       "components": [{"type": "Camera", "farClipPlane": 250}, {"type": "CameraController", "mode": 0}, {"type": "AudioSource"}]},
      )" + head + ", " + kBear + ", " + objects + "]}");
    Step(1);
  }
  void Seconds(float s) { Step((int)std::lround(s / kDt)); }
  GameObject* Find(const std::string& path) { return scene().Find(path); }
  // Moves the stand-in at once; the next step reports what it entered and left.
  void PutBear(Vector3 p) {
    GameObject* bear = Find("Bear");
    bear->GetComponent<Rigidbody>()->SetPosition(p);
    bear->transform()->SetPosition(p);
  }
  void Away() { PutBear({0, 1, -60}); }
  // A touch: in for a few frames, then out again.
  void Touch(Vector3 p) {
    PutBear(p);
    Step(3);
    Away();
    Step(2);
  }
};

}  // namespace bt::testing
