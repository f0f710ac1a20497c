#pragma once
// The engine system behind Input: it listens to the platform's SDL events,
// opens game pads (hot-plug) and the accelerometer in windowed runs, replays
// an --input file, and in BeginFrame turns all of that into this frame's
// input state. Headless runs open no device; the replay file drives input.
#include <memory>
#include <string>

#include "engine/core/Engine.h"

namespace bt {

struct AppOptions;

class InputSystem : public EngineSystem {
 public:
  struct Config {
    bool openDevices = false;   // init SDL's game-controller and sensor subsystems
    std::string replayFile;     // --input
    std::string bindingsFile;   // empty: assets/input.json
  };
  // Loads the bindings (a broken file falls back to the built-in ones with a
  // message) and the player's stored changes, then the replay file. Null
  // with *error naming the file and the event for a bad replay file.
  static std::unique_ptr<InputSystem> Create(const Config& config, std::string* error);
  static Config ConfigFor(const AppOptions& o);
  ~InputSystem() override;

  const char* Name() const override { return "input"; }
  void BeginFrame() override;
  void Shutdown() override;

  // Replaces the replay with events parsed from `text` (tests).
  bool LoadReplayText(const std::string& text, const std::string& source, std::string* error);
  bool DevicesOpen() const;

 private:
  InputSystem();
  void OnEvent(const void* sdlEvent);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bt
