#pragma once
// What kind of scene this is and the rules that differ between kinds: the
// title menu, a story scene, the hub, a level, the arcade, the hive finale.
// The game manager makes the scene's mode at its start and asks it instead of
// comparing scene names; parts that start over with the bear or the scene
// (a race, the course builder, a boss) listen to the mode's events instead of
// being found by name.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace bt {

class Scene;

enum class SceneKind : int { Title = 0, Story = 1, Hub = 2, Level = 3, Arcade = 4, Hive = 5 };

// A fight that is on or not (each boss is one). While one is on, a revived
// bear hears the fight's music, not the level's.
class BossFight {
 public:
  virtual ~BossFight() = default;
  virtual bool FightActive() const = 0;
};

class SceneMode {
 public:
  explicit SceneMode(SceneKind kind) : kind_(kind) {}
  virtual ~SceneMode() = default;
  SceneMode(const SceneMode&) = delete;
  SceneMode& operator=(const SceneMode&) = delete;

  // The one table from scene names to kinds ("hub", "arcade", "hive",
  // "save_select" the title, "intro" a story; any other scene is a level).
  static SceneKind KindOf(const std::string& sceneName);
  static std::unique_ptr<SceneMode> Make(SceneKind kind);
  // The mode of the scene's game manager; null in a scene without one.
  static SceneMode* Of(const Scene* scene);
  // The rules of a kind, for a scene without a game manager (read only).
  static const SceneMode& Rules(SceneKind kind);
  // The scene's mode, else the rules its name gives.
  static const SceneMode& RulesOf(const Scene* scene);

  SceneKind kind() const { return kind_; }
  const char* name() const;

  // ---- the rules that differ ----
  // The visit's coins go into the save at each exit (not in the hub or arcade).
  virtual bool banksCoins() const { return true; }
  // The pause menu's "hub" button leads back to the title (from the hub and the arcade).
  virtual bool exitsToTitle() const { return false; }
  // The pause menu's "hub" button works (the arcade leaves through its gate).
  virtual bool hubButtonWorks() const { return true; }
  // Below this height a falling bear is put back at its start.
  virtual float fallHeight() const { return -100; }
  // A death starts the run over at once instead of the game-over screen.
  virtual bool deathRestarts() const { return false; }
  // Nothing hurts the bear (the hub's tutorial is safe ground).
  virtual bool bearInvulnerable() const { return false; }
  // The sky turns and the underwater fog is prepared (the hive has its own sky).
  virtual bool turnsSky() const { return true; }
  // The speedrun ends here and its result is shown.
  virtual bool endsSpeedrun() const { return false; }

  // ---- hooks, called by the game manager and the bear ----
  // The scene has come up (the game manager's start).
  void Begin();
  // The bear was put back at its start after a fall.
  void Respawn();
  // The run starts over in place (the arcade's new run after a fall or a
  // death); a restart from the menu loads the scene again instead.
  void Restart();
  // The scene is left through an exit.
  void Finish();

  Event<> onStart;
  Event<> onRespawn;
  Event<> onRestart;
  Event<> onFinish;

  // A boss registers its fight; `fightOn` tells whether one is on.
  void AddFight(Behaviour* boss, const BossFight* fight);
  bool fightOn() const;

 protected:
  virtual void OnStart() {}
  virtual void OnRespawn() {}
  virtual void OnRestart() {}
  virtual void OnFinish() {}

 private:
  SceneKind kind_;
  struct Fight {
    Ref<Behaviour> owner;
    const BossFight* fight;
  };
  std::vector<Fight> fights_;
};

}  // namespace bt
