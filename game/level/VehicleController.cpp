/*
 * Drives a car by forces on its Rigidbody and hands the bear in and out of it. A player's attack
 * that touches the parked car calls EnterVehicle; from then on FixedUpdate reads the bear's
 * commands, lets StepDriving apply engine, steering and air control, and adds grip, skid and wheel
 * spin itself. Update handles what is only seen or heard, using the smoothed input that
 * StepDriving leaves behind. The attack command, deep water, a fall, a slow hit on an enemy or
 * landing on the roof ends the ride through ExitVehicle. VehicleSpawner puts the last boarded
 * vehicle back in front of itself.
 */
#include "game/level/VehicleController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/controls/TouchButton.h"
#include "engine/core/Engine.h"
#include "game/core/GameManager.h"
#include "game/services/SettingsService.h"
#include "game/enemies/Enemy.h"
#include "game/level/RaceController.h"
#include "game/meta/CinematicManager.h"
#include "game/player/BearController.h"
#include "game/player/PlayerController.h"

namespace bt {

BT_REGISTER(VehicleController, Behaviour) {
  t.Field("acceleration", &VehicleController::acceleration);
  t.Field("steer", &VehicleController::steer);
  t.Field("maxSpeed", &VehicleController::maxSpeed);
  t.Field("wheelFL", &VehicleController::wheelFL);
  t.Field("wheelFR", &VehicleController::wheelFR);
  t.Field("wheelRL", &VehicleController::wheelRL);
  t.Field("wheelRR", &VehicleController::wheelRR);
  t.Field("antiSlideColliders", &VehicleController::antiSlideColliders);
  t.Field("antiSlideActive", &VehicleController::antiSlideActive);
  t.Field("playerInVehicle", &VehicleController::playerInVehicle);
  t.Field("nextVehicleExit", &VehicleController::nextVehicleExit);
  t.Field("wheelsRot", &VehicleController::wheelsRot);
  t.Field("groundedLayers", &VehicleController::groundedLayers);
  t.Field("bumpSound", &VehicleController::bumpSound);
  t.Action("ExitVehicle", &VehicleController::ExitVehicle);
}

BT_REGISTER(VehicleSpawner, Behaviour) {
  t.Field("vehicle", &VehicleSpawner::vehicle);
  t.Action("Respawn", &VehicleSpawner::Respawn);
}

namespace {
[[maybe_unused]] const bool kVehicleReset = [] {
  StaticReset::Add(&VehicleController::ResetStatics);
  return true;
}();

// A hard knock (landing from a jump, a wall) plays the bump sound.
constexpr float kBumpSpeed = 6;

// Gives null both for a missing child and for a child without the component, so callers test one
// result.
template <class T>
T* ChildComponent(Transform* t, const char* name) {
  Transform* c = t->Find(name);
  return c ? c->gameObject()->GetComponent<T>() : nullptr;
}
}  // namespace

// ---- rules ----

VehicleController::Drive VehicleController::PlanDrive(float speed, float forwardSpeed, float throttle,
                                                      float accel, float top) {
  Drive d;
  // Slower than 2 counts as forward, so pulling back from a standstill brakes.
  if (speed > 2) d.s = forwardSpeed >= 0 ? 1 : -1;
  // Braking means throttle against the direction of travel. Rolling forward (s = 1), a throttle of
  // -0.8 sums to 0.2 and brakes, while -0.4 sums to 0.6 and does not.
  d.braking = std::fabs(throttle + (float)d.s) < 0.5f;
  d.engine = d.braking || d.s > 0 ? accel : accel * 0.5f;
  // With accel 10 and top 40, braking pushes with 20 at any speed, driving forward with 10 below
  // 40, and reversing with 5 below 10.
  if (d.braking) {
    d.engine *= 2;
    d.applyEngine = true;
  } else {
    d.applyEngine = speed < (d.s > 0 ? top : top * 0.25f);
  }
  return d;
}

float VehicleController::TiltSteering(float x) {
  if (!std::isfinite(x) || std::fabs(x) <= 0.15f) return 0;
  return Mathf::Clamp(x * 8, -1.0f, 1.0f);
}

// 60 degrees at rest, 75 at half of top speed and 90 at top speed; it keeps widening beyond that.
// A top of 0 or less gives 60.
float VehicleController::FieldOfView(float speed, float top) {
  const float r = top > 0 ? speed / top : 0;
  return std::fabs(r) * 30 + 60;
}

// ---- vehicle ----

PlayerController* VehicleController::Player() const { return PlayerController::Of(this); }

void VehicleController::Start() {
  Transform* self = transform();
  body = GetComponent<Rigidbody>();
  engineAudio = GetComponent<AudioSource>();
  windAudio = ChildComponent<AudioSource>(self, "Wind Sound");
  lights = ChildComponent<MeshRenderer>(self, "brake_lights");
  skidParticles = ChildComponent<ParticleSystem>(self, "Skid");
  // Without its body, wheels or sounds the vehicle cannot be driven: say
  // what is missing and leave it parked.
  std::string missing;
  if (!body) missing += " a Rigidbody,";
  if (!wheelFL || !wheelFR || !wheelRL || !wheelRR) missing += " four wheels (wheelFL, wheelFR, wheelRL, wheelRR),";
  if (!engineAudio) missing += " an engine AudioSource,";
  if (!windAudio) missing += " a \"Wind Sound\" child with an AudioSource,";
  // FixedUpdate and boarding both depend on this flag, so an incomplete vehicle gets no driving
  // forces and cannot be entered.
  ready_ = missing.empty();
  if (!ready_) {
    // Each entry ends in a comma; this drops the last one.
    missing.pop_back();
    Log::Error(gameObject()->Path(), ": VehicleController needs", missing, "; the vehicle stays parked");
  }
  if (engineAudio) engineAudio->volume = 0.25f * Engine::Get<SettingsService>().sfxVolume;
  if (lights) lights->material()->SetColor(Color::black());
  antiSlideActive = !antiSlideActive;  // so that the first toggle applies
  ToggleAntiSlide(true);
}

// The order of the tests matters: checkpoints count whether or not the car is driven, a parked car
// reacts only to an attack, and coins and enemies are reached only while riding.
void VehicleController::OnTriggerEnter(Collider* other) {
  if (!other) return;
  GameObject* go = other->gameObject();
  // Every collider of the car reports the same checkpoint; only an active
  // one counts, and passing it switches it off at once.
  if (go->CompareTag("Waypoint")) {
    if (!other->inWorld()) return;
    if (Transform* root = other->transform()->root())
      if (auto* race = root->gameObject()->GetComponent<RaceController>()) race->WaypointTriggered();
    return;
  }
  if (!playerInVehicle) {
    // ExitVehicle sets nextVehicleExit one second ahead, so the attack that ended a ride cannot
    // start the next one at once.
    if (ready_ && go->CompareTag("PlayerAttack") && Time::time > nextVehicleExit && !CinematicManager::Running())
      EnterVehicle();
    return;
  }
  if (go->CompareTag("Coin")) {
    if (PlayerController* p = Player()) p->CollectCoin(other->transform());
    return;
  }
  // Enemy colliders sit on a child object; the tag and the Enemy component are looked for on its
  // parent.
  Transform* parent = other->transform()->parent();
  if (parent && parent->gameObject()->CompareTag("Enemy")) {
    Enemy* enemy = parent->gameObject()->GetComponent<Enemy>();
    if (enemy && !enemy->isActiveAndEnabled()) return;
    const float v2 = body ? body->velocity().sqrMagnitude() : 0;
    // Compared as squares: v2 is the squared speed, so the limit must be squared too. Without a
    // body the speed counts as 0.
    if (v2 < kRunOverSpeedSqr) {
      // Too slow to run it over: the ride ends at the enemy.
      const Vector3 at = other->transform()->position();
      ExitVehicle();
      // Done after ExitVehicle, when the bear no longer belongs to the vehicle. Body and transform
      // are both moved so that they agree on the place.
      if (PlayerController* p = Player()) {
        if (p->body) p->body->SetPosition(at);
        p->transform()->SetPosition(at);
      }
    } else if (enemy) {
      enemy->HitByPlayer();
    } else {
      // Tagged as an enemy but without an Enemy component: the hit goes out by name instead.
      parent->gameObject()->SendMessage("HitByPlayer");
    }
  }
}

void VehicleController::OnTriggerStay(Collider* other) {
  if (!playerInVehicle || !other || !other->CompareTag("Swim")) return;
  // Deeper than 1 below the water's top: the bear swims out.
  if (transform()->position().y < other->bounds().max().y - 1) ExitVehicle();
}

// At most one bump sound in 0.3 s, so a car scraping or tumbling does not start one for every
// contact.
void VehicleController::OnCollisionEnter(const Collision& c) {
  if (!bumpSound || c.relativeVelocity.magnitude() < kBumpSpeed || Time::time < lastBump_ + 0.3f) return;
  lastBump_ = Time::time;
  if (GameManager* gm = GameManager::Of(this))
    gm->CreateSound(bumpSound, transform()->position(), 85, 115, 0.7f, 30);
}

// Does nothing without a player. The wind starts silent because StepDriving sets its volume from
// the speed.
void VehicleController::EnterVehicle() {
  PlayerController* p = Player();
  if (!p) return;
  playerInVehicle = true;
  p->SetVehicle(transform());
  if (windAudio) {
    windAudio->volume = 0;
    windAudio->Play();
  }
  // Each spawner found now points to this vehicle, so a scene with several brings back the one
  // boarded last.
  if (Scene* s = gameObject()->scene())
    for (VehicleSpawner* spawner : s->FindObjectsOfType<VehicleSpawner>(true)) spawner->vehicle = transform();
}

// Returns at once when nobody rides, so the water, roof and fall checks can call it without asking
// first.
void VehicleController::ExitVehicle() {
  if (!playerInVehicle) return;
  playerInVehicle = false;
  nextVehicleExit = Time::time + 1;
  if (PlayerController* p = Player()) p->SetVehicle(nullptr);
  SetWheelAngles(0);
  if (wheelFL) wheelFL->SetLocalRotation(Quaternion::identity());
  if (wheelFR) wheelFR->SetLocalRotation(Quaternion::identity());
  // The same angle FieldOfView gives at rest; StepDriving no longer sets it once the ride is over.
  if (Camera* cam = Camera::main()) cam->fieldOfView = 60;
  if (windAudio) windAudio->Stop();
  SetBrakeLights(false);
}

// Called every physics step, so an unchanged state returns before touching the colliders.
void VehicleController::ToggleAntiSlide(bool toggle) {
  if (toggle == antiSlideActive) return;
  antiSlideActive = toggle;
  for (auto& c : antiSlideColliders)
    if (c) c->SetActive(toggle);
}

void VehicleController::SetBrakeLights(bool on) {
  if (!lights) return;
  Material* m = lights->material();
  const Color c = on ? Color(1, 0.1f, 0.1f, 1) : Color::black();
  // Driving on the ground calls this every step; the material is written only when the colour
  // changes.
  if (m->color() != c) m->SetColor(c);
}

// All four wheels share the roll angle wheelsRot; only the front pair also turns by steerAngle.
void VehicleController::SetWheelAngles(float steerAngle) {
  const Quaternion spin = Quaternion::Euler(wheelsRot, 0, 0);
  const Quaternion steered = Quaternion::Euler(wheelsRot, steerAngle, 0);
  if (wheelFL) wheelFL->SetLocalRotation(steered);
  if (wheelFR) wheelFR->SetLocalRotation(steered);
  if (wheelRL) wheelRL->SetLocalRotation(spin);
  if (wheelRR) wheelRR->SetLocalRotation(spin);
}

void VehicleController::Update() {
  if (playerInVehicle) {
    // Full steering turns the front wheels 25 degrees.
    SetWheelAngles(input.x * 25);
    if (Camera* cam = Camera::main()) {
      Transform* ct = cam->transform();
      // The offset is turned with the vehicle, so the camera follows behind its heading and not
      // along a fixed world direction.
      const Vector3 target = transform()->position() + transform()->rotation() * cameraOffset_;
      ct->SetPosition(Vector3::Lerp(ct->position(), target, Time::deltaTime * 2));
    }
    if (transform()->position().y < kFallHeight) ExitVehicle();
  }
  // Read again each frame, so a changed sound setting is heard at once.
  if (engineAudio) engineAudio->volume = 0.25f * Engine::Get<SettingsService>().sfxVolume;
  // The game's pause holds the engine and the wind where they are.
  if (GameManager::pause != audioPaused_) {
    // Acts only when the pause state changes. On resuming, the engine always continues but the
    // wind only during a ride, since ExitVehicle has stopped it otherwise.
    audioPaused_ = GameManager::pause;
    for (AudioSource* a : {engineAudio.get(), windAudio.get()}) {
      if (!a) continue;
      if (audioPaused_) a->Pause();
      else if (a == engineAudio.get() || playerInVehicle) a->UnPause();
    }
  }
}

void VehicleController::FixedUpdate() {
  if (!ready_ || !body) return;
  const float t = Time::fixedDeltaTime;
  const Vector3 pos = body->position();
  const Quaternion rot = body->rotation();
  const Vector3 up = rot * Vector3::up();
  const Vector3 right = rot * Vector3::right();

  RaycastHit hit;
  // The ray starts 0.5 above the body's position and is 0.75 long, so ground up to 0.25 below that
  // position counts.
  grounded_ = Physics::Raycast(pos + up * 0.5f, -up, hit, 0.75f, groundedLayers, QueryTriggerInteraction::Ignore);
  const Vector3 velocity = body->velocity();
  const float v = velocity.magnitude();

  int s = 1;
  bool braking = false;
  // The attack gets out; its press is a step's command, like the bear's own.
  if (playerInVehicle)
    if (PlayerController* p = Player(); p && p->controller().Commands(BearDrives::Vehicle).attack) ExitVehicle();
  // Tested again because the attack may just have ended the ride; s and braking then keep their
  // coasting values.
  if (playerInVehicle) StepDriving(t, v, braking, s);
  braking_ = braking;

  if (grounded_) {
    // A parked car on the ground is slowed in proportion to its speed, so it rolls to rest after
    // the bear gets out.
    if (!playerInVehicle) body->AddForce(-velocity, ForceMode::Acceleration);
    const float lateral = Vector3::Dot(velocity, right);
    // Sideways grip falls with speed: 8 at rest, 4.1 at half of top speed, 0.2 at top speed.
    // Braking leaves a tenth of it, which lets the car drift.
    float grip = Mathf::Lerp(8.0f, 0.2f, maxSpeed > 0 ? v / maxSpeed : 1);
    if (braking) grip *= 0.1f;
    body->AddForce(right * (-lateral) * grip, ForceMode::Acceleration);
    // Damps the yaw, so the car stops turning once steering ends.
    body->AddTorque(Vector3(0, -body->angularVelocity().y * 5, 0), ForceMode::Acceleration);
    // Without braking, a sideways speed of 1 gives 2 and shows nothing, while 2 gives 4. Braking
    // starts at 10, so it always leaves skid particles on the ground.
    const float rate = (braking ? 10.0f : 0.0f) + (braking ? 5.0f : 2.0f) * std::fabs(lateral);
    skidRate_ = rate > 2 ? rate : 0;
  } else {
    skidRate_ = 0;
  }
  if (skidParticles) skidParticles->rateOverTime = skidRate_;

  // On its roof: upright again, yaw kept, and the bear tumbles out.
  if (Physics::Raycast(pos + up * 0.5f, up, hit, 1.0f, groundedLayers, QueryTriggerInteraction::Ignore)) {
    // A parked car is righted as well; ExitVehicle then simply returns.
    ExitVehicle();
    body->SetRotation(Quaternion::Euler(0, rot.eulerAngles().y, 0));
    body->SetAngularVelocity(Vector3::zero());
  }

  // Pitch idles at 0.5 and reaches 1.5 at top speed with full throttle. Coasting drops back to
  // 0.5, because the throttle multiplies the speed share.
  if (engineAudio)
    engineAudio->pitch = std::fabs(maxSpeed > 0 ? v / maxSpeed : 0) * (playerInVehicle ? std::fabs(input.y) : 0) + 0.5f;

  // Braking locks the wheels; in reverse s is -1 and they roll backwards.
  wheelsRot += braking ? 0 : v * (float)s;
  wheelsRot = std::fmod(wheelsRot, 360.0f);
  // fmod keeps the sign, so -10 becomes 350 and the angle stays in 0 to 360.
  if (wheelsRot < 0) wheelsRot += 360;
  // During a ride Update sets the wheels, with the steering angle added.
  if (!playerInVehicle) SetWheelAngles(0);

  // The extra colliders are on while parked or when tipped more than 40 degrees from upright, and
  // off in normal driving.
  ToggleAntiSlide(!playerInVehicle || Vector3::Angle(Vector3::up(), up) > 40);
  // The bear's own step stands still in a vehicle: the vehicle's uses the commands.
  if (playerInVehicle)
    if (PlayerController* p = Player()) p->controller().Consumed();
}

void VehicleController::StepDriving(float t, float v, bool& braking, int& s) {
  const Quaternion rot = body->rotation();
  const Vector3 forward = rot * Vector3::forward();
  const Vector3 velocity = body->velocity();

  PlayerController* p = Player();
  // The bear's controller says what the driver does: the player's hands, or
  // recorded commands.
  const BearCommands cmd = p ? p->controller().Commands(BearDrives::Vehicle) : BearCommands();
  const float throttle = Mathf::Clamp(cmd.drive.y, -1.0f, 1.0f);
  const float steering = Mathf::Clamp(cmd.drive.x, -1.0f, 1.0f);
  // Eases towards the command: with a 0.02 s step, 12 percent of the remaining gap closes each
  // time. PlanDrive gets the raw throttle, so braking is decided at once while the push builds up
  // with input.y.
  input = Vector2::Lerp(input, Vector2(steering, throttle), t * 6);

  const Drive d = PlanDrive(v, Vector3::Dot(velocity, forward), throttle, acceleration, maxSpeed);
  s = d.s;
  braking = d.braking;
  if (p && p->anim) p->anim->SetInteger("driving", s > 0 ? 1 : 2);

  if (grounded_) {
    // The engine value has no direction of its own; the sign of input.y makes it push forward or
    // back.
    if (d.applyEngine) body->AddForce(forward * d.engine * input.y, ForceMode::Acceleration);
    // No turning on the spot below speed 1. In reverse s flips the torque, so the car backs round
    // as a real one does.
    if (v > 1) body->AddTorque(Vector3(0, input.x * (float)s * steer, 0), ForceMode::Acceleration);
    // With the throttle almost released, a drag of a fifth of the speed works against the motion.
    if (std::fabs(input.y) < 0.1f) body->AddForce(-forward * v * 0.2f * (float)s, ForceMode::Acceleration);
    SetBrakeLights(braking);
  } else {
    // In the air throttle and steering pitch and roll the car about its own axes, so the player
    // can level it before landing.
    body->AddTorque(rot * Vector3(input.y * 2, 0, -input.x * 2), ForceMode::Acceleration);
  }

  const float r = maxSpeed > 0 ? v / maxSpeed : 0;
  // The square keeps the wind low at first: half of top speed gives 0.1 and top speed 0.4, before
  // the sound setting.
  if (windAudio) windAudio->volume = r * r * 0.4f * Engine::Get<SettingsService>().sfxVolume;
  if (Camera* cam = Camera::main()) cam->fieldOfView = FieldOfView(v, maxSpeed);
  // The bear leans up to 10 degrees with the throttle and against the steering.
  if (p) p->transform()->SetLocalRotation(Quaternion::Euler(input.y * 10, 0, -input.x * 10));
}

// ---- spawner ----

void VehicleSpawner::OnTriggerEnter(Collider* other) {
  if (other && other->CompareTag("Player") && vehicle) Respawn();
}

void VehicleSpawner::Respawn() {
  if (!vehicle) return;
  Transform* self = transform();
  // Three units ahead of the spawner and one above it, so the vehicle drops onto the ground.
  const Vector3 at = self->position() + self->forward() * 3 + Vector3::up();
  if (auto* rb = vehicle->gameObject()->GetComponent<Rigidbody>()) {
    rb->SetPosition(at);
    rb->SetRotation(self->rotation());
    // Clears the old motion, or the vehicle would go on moving from its new place.
    rb->SetVelocity(Vector3::zero());
    rb->SetAngularVelocity(Vector3::zero());
  }
  // Also moves a vehicle that has no Rigidbody.
  vehicle->SetPositionAndRotation(at, self->rotation());
}

}  // namespace bt
