/*
 * Maps scene names to kinds and kinds to small rule objects, whose virtual answers stand in for
 * name checks elsewhere. A scene with a game manager uses that manager's mode, which also holds
 * event listeners and registered fights; without one, callers read a shared constant copy of the
 * rules. The event functions call outside listeners first and the kind's own hook second. Fights
 * are polled when someone asks, so a boss never has to report that its fight has ended.
 */
#include "game/core/SceneMode.h"

#include "engine/core/Scene.h"
#include "game/core/GameManager.h"
#include "game/enemies/HiveBossCinematic.h"

namespace bt {

namespace {

class TitleMode : public SceneMode {
 public:
  TitleMode() : SceneMode(SceneKind::Title) {}
  bool banksCoins() const override { return false; }
  bool exitsToTitle() const override { return true; }
};

class StoryMode : public SceneMode {
 public:
  StoryMode() : SceneMode(SceneKind::Story) {}
  bool banksCoins() const override { return false; }
};

class HubMode : public SceneMode {
 public:
  HubMode() : SceneMode(SceneKind::Hub) {}
  bool banksCoins() const override { return false; }
  bool exitsToTitle() const override { return true; }
  bool bearInvulnerable() const override { return true; }
};

class LevelMode : public SceneMode {
 public:
  LevelMode() : SceneMode(SceneKind::Level) {}
};

// One fall raises two events here: Respawn invokes onRespawn, then this kind's hook calls Restart,
// which invokes onRestart. A listener on both is called twice, respawn first.
class ArcadeMode : public SceneMode {
 public:
  ArcadeMode() : SceneMode(SceneKind::Arcade) {}
  bool banksCoins() const override { return false; }
  bool exitsToTitle() const override { return true; }
  bool hubButtonWorks() const override { return false; }
  float fallHeight() const override { return -20; }
  bool deathRestarts() const override { return true; }

 protected:
  // The run (and its race) starts over with the bear.
  void OnRespawn() override { Restart(); }
};

class HiveMode : public SceneMode {
 public:
  HiveMode() : SceneMode(SceneKind::Hive) {}
  bool turnsSky() const override { return false; }
  bool endsSpeedrun() const override { return true; }

 protected:
  // Leaving the hive forgets the finale's checkpoint.
  void OnFinish() override { HiveBossCinematic::respawnPoint = 0; }
};

}  // namespace

SceneKind SceneMode::KindOf(const std::string& sceneName) {
  if (sceneName == "save_select") return SceneKind::Title;
  if (sceneName == "intro") return SceneKind::Story;
  if (sceneName == "hub") return SceneKind::Hub;
  if (sceneName == "arcade") return SceneKind::Arcade;
  if (sceneName == "hive") return SceneKind::Hive;
  return SceneKind::Level;
}

// Never returns null: Level, and a value outside the enum, leave the switch and get a LevelMode.
std::unique_ptr<SceneMode> SceneMode::Make(SceneKind kind) {
  switch (kind) {
    case SceneKind::Title: return std::make_unique<TitleMode>();
    case SceneKind::Story: return std::make_unique<StoryMode>();
    case SceneKind::Hub: return std::make_unique<HubMode>();
    case SceneKind::Arcade: return std::make_unique<ArcadeMode>();
    case SceneKind::Hive: return std::make_unique<HiveMode>();
    case SceneKind::Level: break;
  }
  return std::make_unique<LevelMode>();
}

SceneMode* SceneMode::Of(const Scene* scene) {
  GameManager* gm = scene ? scene->Find<GameManager>() : nullptr;
  return gm ? gm->mode() : nullptr;
}

const SceneMode& SceneMode::Rules(SceneKind kind) {
  // One read-only copy of each kind's rules; their events are never used.
  static const std::unique_ptr<SceneMode> kRules[] = {Make(SceneKind::Title), Make(SceneKind::Story),
                                                      Make(SceneKind::Hub),   Make(SceneKind::Level),
                                                      Make(SceneKind::Arcade), Make(SceneKind::Hive)};
  // The enum value is the array index, so the list above must keep the order of SceneKind: Arcade
  // is 4 and must stay the fifth entry.
  return *kRules[(int)kind];
}

const SceneMode& SceneMode::RulesOf(const Scene* scene) {
  if (SceneMode* m = Of(scene)) return *m;
  return Rules(KindOf(scene ? scene->name() : std::string()));
}

const char* SceneMode::name() const {
  switch (kind_) {
    case SceneKind::Title: return "title";
    case SceneKind::Story: return "story";
    case SceneKind::Hub: return "hub";
    case SceneKind::Level: return "level";
    case SceneKind::Arcade: return "arcade";
    case SceneKind::Hive: return "hive";
  }
  return "level";
}

void SceneMode::Begin() {
  onStart.Invoke();
  OnStart();
}

void SceneMode::Respawn() {
  onRespawn.Invoke();
  OnRespawn();
}

void SceneMode::Restart() {
  onRestart.Invoke();
  OnRestart();
}

void SceneMode::Finish() {
  onFinish.Invoke();
  OnFinish();
}

void SceneMode::AddFight(Behaviour* boss, const BossFight* fight) {
  // Dead owners go first because the duplicate test below compares raw addresses, and a new boss
  // could be given the address of a destroyed one.
  std::erase_if(fights_, [](const Fight& f) { return !f.owner; });
  for (const Fight& f : fights_)
    if (f.fight == fight) return;
  fights_.push_back({boss, fight});
}

bool SceneMode::fightOn() const {
  // The fight pointer is not owned and is normally part of the boss itself, so the owner is
  // checked before the pointer is followed.
  for (const Fight& f : fights_)
    if (Behaviour* b = f.owner.get(); b && !b->IsDestroyed() && f.fight->FightActive()) return true;
  return false;
}

}  // namespace bt
