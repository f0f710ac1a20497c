// An input source (an autopilot) plays through the named inputs: its axes
// read exactly, its buttons go down and up like keys, devices still count,
// and whatever it holds is let go when it is removed.
#include "tests/input/InputFixture.h"

namespace bt::testinput {
namespace {

class SourceTest : public InputFixture {
 protected:
  void TearDown() override {
    Input::SetSource({});
    InputFixture::TearDown();
  }
};

TEST_F(SourceTest, AxesAndButtonsReadAsAPlayersWould) {
  Make();
  int frame = 0;
  Input::SetSource([&](InputSourceFrame& f) {
    // Frame 0: stick half right, jump pressed; frame 1: jump let go; frame 2: stick back.
    if (frame == 0) {
      f.SetAxis("Horizontal", 0.1f);  // below a pad's dead zone, and still exact
      f.SetButton("Jump", true);
    } else if (frame == 1) {
      f.SetButton("Jump", false);
    } else if (frame == 2) {
      f.SetAxis("Horizontal", 0);
    }
  });
  EXPECT_TRUE(Input::HasSource());
  struct Want {
    float h;
    bool held, down, up;
  } want[] = {{0.1f, true, true, false}, {0.1f, false, false, true}, {0, false, false, false}};
  for (auto& w : want) {
    SCOPED_TRACE(frame);
    Engine::Frame(1.0f / 60, false);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), w.h);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), w.h);
    EXPECT_EQ(Input::GetButton("Jump"), w.held);
    EXPECT_EQ(Input::GetButtonDown("Jump"), w.down);
    EXPECT_EQ(Input::GetButtonUp("Jump"), w.up);
    ++frame;
  }
}

TEST_F(SourceTest, KeysStillWorkAndRemovingTheSourceLetsGo) {
  Make();
  Input::SetSource([](InputSourceFrame& f) {
    f.SetAxis("Vertical", -2);  // clamped
    f.SetButton("Attack", true);
  });
  Key(SDL_SCANCODE_SPACE, true);
  Engine::Frame(1.0f / 60, false);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -1);
  EXPECT_TRUE(Input::GetButton("Attack"));
  EXPECT_TRUE(Input::GetButtonDown("Jump")) << "the keyboard plays alongside";
  Input::SetSource({});
  EXPECT_FALSE(Input::HasSource());
  Engine::Frame(1.0f / 60, false);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0);
  EXPECT_FALSE(Input::GetButton("Attack"));
  EXPECT_TRUE(Input::GetButtonUp("Attack"));
  EXPECT_TRUE(Input::GetButton("Jump"));
}

}  // namespace
}  // namespace bt::testinput
