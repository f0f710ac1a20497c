#pragma once
// A vehicle the bear can drive (the quad bike). The behaviour sits on the
// vehicle's rigid body: the bear gets in by attacking it, and while it drives,
// the throttle and steering (keys, pad, the on-screen pedals or the tilt) become
// forces and torques on the body. The body itself glides on frictionless wheel
// spheres; grip, drag and yaw damping are forces of their own, so the car
// handles the same on any ground. It rights itself when it lands on its roof,
// throws the bear out when it sinks or falls, runs over enemies at speed and
// collects coins. Engine and wind sounds, skid dust, brake lights and a wider
// field of view with speed tell the player how fast it goes.
//
// VehicleSpawner brings the vehicle the bear drove last back to its spot when
// the bear walks into it.
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Type.h"

namespace bt {

class Rigidbody;
class AudioSource;
class AudioClip;
class MeshRenderer;
class ParticleSystem;
class Collider;
class PlayerController;

class VehicleController : public Behaviour {
  BT_COMPONENT(VehicleController)
 public:
  float acceleration = 7;
  float steer = 6;
  Ref<Rigidbody> body;
  float maxSpeed = 40;  // reverse: a quarter of it
  Ref<Transform> wheelFL, wheelFR, wheelRL, wheelRR;
  std::vector<Ref<GameObject>> antiSlideColliders;
  bool antiSlideActive = false;
  bool playerInVehicle = false;
  float nextVehicleExit = 0;  // game time before which nobody gets in
  Ref<AudioSource> engineAudio;
  Ref<AudioSource> windAudio;  // child "Wind Sound"
  Vector2 input;               // smoothed: x steering, y throttle
  Ref<MeshRenderer> lights;    // child "brake_lights"
  Ref<ParticleSystem> skidParticles;  // child "Skid"
  float wheelsRot = 0;                // degrees, 0..360
  // Steering by tilting the device; the options turn it on.
  static inline bool gyroControls = false;
  int groundedLayers = 1 << 0;
  // A thud when the car lands or hits something hard.
  std::shared_ptr<AudioClip> bumpSound;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnCollisionEnter(const Collision& collision) override;

  // The bear gets in (an attack on the vehicle does this) and out.
  void EnterVehicle();
  void ExitVehicle();
  void ToggleAntiSlide(bool toggle);

  // The rules of one step, apart from the body they act on.
  struct Drive {
    int s = 1;             // direction of travel: +1 forward, -1 backwards
    bool braking = false;  // the throttle is held against the direction of travel
    float engine = 0;      // engine acceleration, before the throttle
    bool applyEngine = false;
  };
  // `speed` is the body's speed, `forwardSpeed` its velocity along the car's
  // forward axis, `throttle` the target throttle of this step.
  static Drive PlanDrive(float speed, float forwardSpeed, float throttle, float acceleration, float maxSpeed);
  // Steering from the device's sideways tilt: all or nothing past 0.15 g.
  static float TiltSteering(float accelerometerX);
  // The camera's field of view at this speed (60 at rest, 90 at top speed).
  static float FieldOfView(float speed, float maxSpeed);
  // Below this squared speed an enemy in the way stops the ride instead.
  static constexpr float kRunOverSpeedSqr = 500;
  static constexpr float kFallHeight = -25;

  // Whether every piece the vehicle needs was found; an incomplete one stays parked.
  bool ready() const { return ready_; }
  bool grounded() const { return grounded_; }
  bool braking() const { return braking_; }
  float skidRate() const { return skidRate_; }

  static void ResetStatics() { gyroControls = false; }

 private:
  void StepDriving(float t, float v, bool& braking, int& s);
  void SetBrakeLights(bool on);
  void SetWheelAngles(float steerAngle);
  PlayerController* Player() const;

  bool ready_ = false;
  bool grounded_ = false;
  bool braking_ = false;
  bool audioPaused_ = false;
  float skidRate_ = 0;
  float lastBump_ = -10;
  Vector3 cameraOffset_{0, 2, -8};
};

class VehicleSpawner : public Behaviour {
  BT_COMPONENT(VehicleSpawner)
 public:
  Ref<Transform> vehicle;  // set when the bear first drives one

  void OnTriggerEnter(Collider* other) override;
  // Puts the vehicle 3 ahead of the spawner and 1 up, at rest.
  void Respawn();
};

}  // namespace bt
