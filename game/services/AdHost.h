#pragma once
// The layer that actually shows a rewarded break and the short break: on a
// phone an ad network's video, on the desktop an in-game showcase
// (ShowcaseAdHost). The ads manager asks it by these three calls only; a
// break ends by `AdsManager::Report(result)`, once per `ShowRewarded`.
//
// Reached through `AdHost::Current()`: the host put in place with
// `Engine::Provide<AdHost>(...)` (a test's InstantAdHost), else the desktop
// showcase, made on first use.
#include <memory>
#include <string>

#include "engine/core/Services.h"

namespace bt {

class AdHost : public Service {
 public:
  enum class Result { Failed, Skipped, Finished };

  // Prepares the service for this game (the identifier is a configuration value).
  virtual void Initialize(const std::string& gameId, bool testMode) {
    gameId_ = gameId;
    testMode_ = testMode;
  }
  // Whether a rewarded break could start now.
  virtual bool IsReady() = 0;
  // Starts a rewarded break; its end is reported through AdsManager::Report.
  virtual void ShowRewarded() = 0;
  // The short break between stretches of play.
  virtual void ShowShort() = 0;

  const std::string& gameId() const { return gameId_; }

  static AdHost& Current();
  static const char* ResultName(Result r);

 private:
  std::string gameId_;
  bool testMode_ = false;
};

// The desktop's host: the in-game showcase (ShowcaseAdHost.cpp).
std::unique_ptr<AdHost> MakeDesktopAdHost();

// Answers every rewarded break at once with a chosen result: for headless
// tests and tools.
class InstantAdHost : public AdHost {
 public:
  explicit InstantAdHost(Result answer = Result::Finished) : answer(answer) {}
  Result answer;
  bool ready = true;  // what IsReady says
  int rewardedShown = 0;
  int shortShown = 0;

  bool IsReady() override { return ready; }
  void ShowRewarded() override;
  void ShowShort() override { ++shortShown; }
};

}  // namespace bt
