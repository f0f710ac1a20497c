// Mouse and touch events from SDL: positions, mouse as touch 0, fingers.
#include "tests/input/InputFixture.h"

namespace bt::testinput {
namespace {

class PointerTest : public InputFixture {
 protected:
  // The base SetUp resets the engine, so it must run before Make registers a system with it.
  void SetUp() override {
    InputFixture::SetUp();
    Make();
  }
  // SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards,
  // and the id can be any number.
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Send(e);
  }
};

TEST_F(PointerTest, MouseLeftButtonIsTouchZero) {
  ASSERT_TRUE(Input::mouseAsTouch());
  MouseMove(100, 100, 0, 0);
  MouseButton(100, 100, true);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, (Vector2{100, 620}));  // bottom-left origin on a 720-pixel-high screen
  EXPECT_EQ(Input::mousePosition(), (Vector3{100, 620, 0}));

  // The row goes from 100 up to 90, so SDL's yrel is -10; with y flipped the expected delta is
  // +10.
  MouseMove(130, 90, 30, -10);
  Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.deltaPosition, (Vector2{30, 10}));
  EXPECT_EQ(Input::mouseDelta(), (Vector2{30, 10}));
  // No event arrives before this frame, so the held touch turns Stationary and the mouse delta
  // falls back to zero.
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::mouseDelta(), (Vector2{0, 0}));

  MouseButton(130, 90, false);
  Frame();
  // A released touch stays listed for one frame as Ended, and only the next frame empties the
  // list.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::KeyboardMouse);
}

TEST_F(PointerTest, ClickWithinOneFrameStillBeginsAndEndsATouch) {
  MouseButton(10, 10, true);
  MouseButton(10, 10, false);
  // Both events arrive before one frame. The press is reported now and the release is held over to
  // the next frame, so code that polls once per frame sees both phases.
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(PointerTest, MouseAsTouchOffLeavesOnlyTheMouse) {
  Input::SetMouseAsTouch(false);
  MouseButton(10, 10, true);
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetKey(KeyCode::Mouse0));
}

TEST_F(PointerTest, FingersGetSmallIdsAndMouseEventsMadeFromTouchesAreIgnored) {
  // With 1280x720, x is 0.25 * 1280 = 320 and y is (1 - 0.25) * 720 = 540.
  Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.25f);
  Finger(SDL_FINGERDOWN, 9002, 0.75f, 0.5f);
  // SDL's mouse events synthesised from the same touches.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL marks mouse events it makes from touches with this id. Were the event let through, the
  // left button would read as held.
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  Send(e);
  Frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{320, 540}));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::LastDeviceKind(), DeviceKind::Touch);

  Finger(SDL_FINGERUP, 9001, 0.25f, 0.25f);
  // One frame reports finger 0 as Ended and the next drops it, which frees its id for the finger
  // that follows.
  Frame();
  Frame();
  Finger(SDL_FINGERDOWN, 9003, 0.5f, 0.5f);  // takes the freed id 0; finger 1 keeps its id
  Frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
}

TEST_F(PointerTest, WheelIsPerFrame) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // Only the float field is set; the integer y stays 0, so the scroll of 1 has to come from
  // preciseY.
  e.wheel.preciseY = 1;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Send(e);
  Frame();
  EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 1}));
  Frame();
  EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 0}));
}

}  // namespace
}  // namespace bt::testinput
