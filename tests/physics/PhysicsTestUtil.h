/*
 * PhysicsTest::SetUp brings up the headless systems, empties the event log and opens a new scene;
 * a test then builds objects with Make and the helpers on top of it, and advances them with Steps.
 * Recorders put on those objects append a line of text per callback. The log is static, so lines
 * from different objects interleave in callback order, and it must be emptied before each test.
 * Events and Count search it by text, which makes object names part of what a test compares.
 */
#pragma once
// Small builders for physics tests: objects with colliders and bodies made in
// code, a behaviour that records the events it receives, and stepping by
// whole fixed steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "tests/support/EngineFixture.h"

namespace bt::testing {

// Records every trigger and collision callback as "<object> <event> <other>".
class EventRecorder : public Behaviour {
 public:
  BT_COMPONENT(EventRecorder)
  static std::vector<std::string>& Log();
  // Both hooks run after the event is logged, so code in a hook already finds its own event in the
  // log.
  std::function<void(EventRecorder&, Collider*)> onTriggerEnter;
  std::function<void(EventRecorder&, const Collision&)> onCollisionEnter;
  bool recordStay = true;
  std::vector<Collision> collisions;  // enter events, for contact checks

  void OnTriggerEnter(Collider* c) override {
    Add("trigger_enter", c ? c->gameObject() : nullptr);
    if (onTriggerEnter) onTriggerEnter(*this, c);
  }
  void OnTriggerStay(Collider* c) override {
    if (recordStay) Add("trigger_stay", c ? c->gameObject() : nullptr);
  }
  void OnTriggerExit(Collider* c) override { Add("trigger_exit", c ? c->gameObject() : nullptr); }
  void OnCollisionEnter(const Collision& c) override {
    Add("collision_enter", c.gameObject);
    collisions.push_back(c);
    if (onCollisionEnter) onCollisionEnter(*this, c);
  }
  void OnCollisionStay(const Collision& c) override {
    if (recordStay) Add("collision_stay", c.gameObject);
  }
  void OnCollisionExit(const Collision& c) override { Add("collision_exit", c.gameObject); }

 private:
  void Add(const char* what, GameObject* other) {
    // Names are copied into the line at the time of the callback, so the log stays readable after
    // either object is gone.
    Log().push_back(gameObject()->name() + " " + what + " " + (other ? other->name() : "(null)"));
  }
};

class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CreateHeadlessSystems();
    EventRecorder::Log().clear();
    NewScene("physics_test");
  }
  // One frame of exactly one fixed step.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(Time::fixedDeltaTime, false);
  }
  GameObject* Make(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
    GameObject* go = scene().CreateGameObject(name, parent);
    // Set after parenting, as a world position: a child made at x 5 under a parent at x 4 sits at
    // 5, not at 9.
    go->transform()->SetPosition(pos);
    return go;
  }
  BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size, bool trigger = false) {
    GameObject* go = Make(name, pos);
    auto* b = go->AddComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return b;
  }
  SphereCollider* Sphere(const std::string& name, const Vector3& pos, float radius, bool trigger = false) {
    GameObject* go = Make(name, pos);
    auto* s = go->AddComponent<SphereCollider>();
    s->radius = radius;
    s->isTrigger = trigger;
    return s;
  }
  // Takes any component and adds the body to that component's object, so the result of Box or
  // Sphere can be passed straight in.
  Rigidbody* Body(Component* onObjectOf, float mass = 1, bool gravity = true, bool kinematic = false) {
    auto* rb = onObjectOf->gameObject()->AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = gravity;
    rb->isKinematic = kinematic;
    return rb;
  }
  // The box is 1 thick and centred half a unit below y, so y is the height of its top face: y = 0
  // gives a centre at -0.5.
  BoxCollider* Floor(float y = 0, float extent = 40) { return Box("Floor", {0, y - 0.5f, 0}, {extent, 1, extent}); }
  // Events of the log that start with `prefix` (an object name), stays dropped.
  static std::vector<std::string> Events(const std::string& object, bool withStay = false) {
    std::vector<std::string> out;
    // The space after the name keeps "Ball" from also matching lines of an object called
    // "Balloon".
    for (auto& e : EventRecorder::Log())
      if (e.rfind(object + " ", 0) == 0 && (withStay || e.find("_stay") == std::string::npos)) out.push_back(e);
    return out;
  }
  static int Count(const std::string& event) {
    int n = 0;
    // Adds 1 for a line equal to the whole event text, so a partial text counts nothing.
    for (auto& e : EventRecorder::Log()) n += e == event;
    return n;
  }
};

}  // namespace bt::testing
