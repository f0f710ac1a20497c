/*
 * Gives each input test a clean engine, settings store and 1280x720 screen, and a way to push SDL
 * events into one input system. The helpers build an event and hand it to
 * PlatformEvents::Dispatch; a test then calls Frame and reads the outcome through the static Input
 * functions. Make has to run before events are sent, and Screen may be changed after SetUp.
 */
#pragma once
// A live input system fed with hand-made SDL events, stepped frame by frame.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/io/Settings.h"

namespace bt::testinput {

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    Settings::ResetForTests();
    Log::ResetOnce();
    Screen::width = 1280;
    Screen::height = 720;
  }
  void TearDown() override {
    Drop();
    Engine::ResetForTests();
    Settings::ResetForTests();
  }
  // Creates the system; expects success.
  void Make(InputSystem::Config c = {}) {
    // A second Make replaces the earlier system, so the fixture never has two registered.
    Drop();
    std::string err;
    sys = InputSystem::Create(c, &err);
    // On failure the ASSERT leaves Make here, before a null pointer reaches AddSystem.
    ASSERT_TRUE(sys) << err;
    Engine::AddSystem(sys.get(), 100);
  }
  void Drop() {
    if (!sys) return;
    // The engine was given a raw pointer, so it is unregistered before the object is shut down and
    // freed.
    Engine::RemoveSystem(sys.get());
    sys->Shutdown();
    sys.reset();
  }
  static void Send(SDL_Event& e) { PlatformEvents::Dispatch(&e); }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    Send(e);
  }
  static void MouseButton(int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    Send(e);
  }
  static void MouseMove(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Send(e);
  }
  static void Frame(float dt = 1.0f / 60.0f, int n = 1) {
    for (int i = 0; i < n; ++i) Engine::Frame(dt, false);
  }
  std::unique_ptr<InputSystem> sys;
};

}  // namespace bt::testinput
