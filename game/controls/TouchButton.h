#pragma once
// One on-screen button (jump, attack, camera, the camera-drag area, the
// vehicle pedals). Touches and the matching keys or pad buttons set the same
// static requests, which the bear, the camera and the vehicles read.
#include <functional>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/UIEvents.h"

namespace bt {

class TouchButton : public Behaviour,
                    public IPointerDownHandler,
                    public IPointerUpHandler,
                    public IDragHandler,
                    public IInitializePotentialDragHandler {
  BT_COMPONENT(TouchButton)
 public:
  enum class ButtonType : int {
    Jump = 0,
    Attack = 1,
    Camera = 2,
    CameraDrag = 3,
    VehicleForward = 4,
    VehicleBackward = 5,
    VehicleLeft = 6,
    VehicleRight = 7,
  };

  ButtonType type = ButtonType::Jump;
  static inline bool jump = false;        // latched until the bear's physics step consumes it
  static inline bool attack = false;      // latched until the bear's physics step consumes it
  static inline bool _camera = false;     // one frame
  static inline Vector2 cameraDrag;       // one frame, degrees
  static inline Vector2 vehicleDir;       // x steering, y throttle; while held

  // Whether keys are ignored this frame: pause, a running cinematic, the
  // shop. Those systems install the check; none means never blocked.
  static inline std::function<bool()> keysBlocked;

  void Update() override;
  void LateUpdate() override;
  void OnDisable() override;

  void OnPointerDown(PointerEventData& e) override { PointerDown(); }
  void OnPointerUp(PointerEventData& e) override { PointerUp(); }
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

  // Pointer events, also called by the UI layer. `delta` is the pointer's
  // movement since the last event in screen pixels (y up).
  void PointerDown();
  void PointerUp();
  void Drag(Vector2 delta, int screenWidth, int screenHeight);

  // The frame rule, with the button and axis states passed in.
  void ApplyKeys(bool buttonWentDown, float rHorizontal, float rVertical, float dt);
  // The after-update rule: one-frame camera values end here.
  void EndFrame();

  static void ResetStatics();
  // Throttle or steering for the vehicle: the key axis wins from 0.1 up.
  static float MergeVehicleAxis(float keyAxis, float touchValue);
};

}  // namespace bt
