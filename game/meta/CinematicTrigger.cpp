/*
 * Plays a scripted scene when its volume is entered. Start first removes triggers that should not
 * play in this load, using the played-name list, the save's coin doors and the hive respawn point.
 * OnTriggerEnter then hands the steps to the scene's CinematicManager, poses and halts the bear,
 * and removes the trigger unless it is set to stay. The played-name list is static, so it outlives
 * a scene reload and is emptied only by ResetStatics.
 */
#include "game/meta/CinematicTrigger.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/physics/Physics.h"
#include "game/core/GameManager.h"
#include "game/save/SaveManager.h"
#include "game/enemies/HiveBossCinematic.h"
#include "game/player/PlayerController.h"
#include "game/services/SettingsService.h"

namespace bt {

BT_REGISTER(CinematicTrigger, Behaviour) {
  t.Field("cinematics", &CinematicTrigger::cinematics);
  t.Field("newPlayerPosition", &CinematicTrigger::newPlayerPosition);
  t.Field("newPlayerAngle", &CinematicTrigger::newPlayerAngle);
  t.Field("endInvoke", &CinematicTrigger::endInvoke);
  t.Field("dontPlayAgain", &CinematicTrigger::dontPlayAgain);
  t.Field("isIntro", &CinematicTrigger::isIntro);
  t.Field("dontDestroy", &CinematicTrigger::dontDestroy);
  t.Field("checkCoinDoor", &CinematicTrigger::checkCoinDoor);
  t.Field("localPoses", &CinematicTrigger::localPoses);
}

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&CinematicTrigger::ResetStatics);
  return true;
}();

// The intro of a level that is restarted quickly (fast restart) skips ahead:
// the bear starts this far below the intro's pose and the first step is short.
constexpr float kFastRestartDrop = 60;
constexpr float kFastRestartFirstStep = 1;
}  // namespace

void CinematicTrigger::ResetStatics() { alreadyPlayed.clear(); }

void CinematicTrigger::Start() {
  const std::string& name = gameObject()->name();
  if (dontPlayAgain && std::find(alreadyPlayed.begin(), alreadyPlayed.end(), name) != alreadyPlayed.end()) {
    Destroy(gameObject());
    return;
  }
  // Levels count from 1 and the door list from 0, so level 3 reads doors[2] and needs at least
  // three entries. Level 0 must be ruled out first, or the index would wrap below zero.
  if (checkCoinDoor) {
    uint8_t level = GameManager::GetLevelSuffix();
    const auto& doors = SaveManager::GetCurrentSave().coinDoors;
    if (level != 0 && level <= doors.size() && doors[level - 1]) {
      Destroy(gameObject());
      return;
    }
  }
  if (SceneMode::RulesOf(gameObject()->scene()).kind() == SceneKind::Hive && HiveBossCinematic::respawnPoint != 0)
    Destroy(gameObject());
}

void CinematicTrigger::OnTriggerEnter(Collider* other) {
  CinematicManager* manager = CinematicManager::Of(this);
  if (!manager) {
    Log::Once(LogLevel::Warning, "cinematic-trigger-no-manager",
              Cat(DebugName(), ": no cinematic manager in this scene; the trigger does nothing"));
    return;
  }
  // This edits the trigger's own fields, so it has to run before the steps are copied or handed
  // over and before the bear is posed.
  if (isIntro && Engine::Get<SettingsService>().fastRestart && GameManager::levelRestarted &&
      GameManager::GetLevelSuffix() != 0) {
    newPlayerPosition.y -= kFastRestartDrop;
    if (!cinematics.empty()) cinematics[0].duration = kFastRestartFirstStep;
  }
  if (localPoses) {
    // Works on a copy so that the fields stay in local space; a trigger that stays would otherwise
    // transform its steps again on the next entry. With the trigger turned 90 degrees about the
    // vertical, a step angle of (0, 0, 0) becomes a heading of 90. newPlayerPosition is not
    // converted.
    std::vector<Cinematic> placed = cinematics;
    const Quaternion turn = transform()->rotation();
    for (Cinematic& c : placed) {
      c.position = transform()->TransformPoint(c.position);
      c.rotation = (turn * Quaternion::Euler(c.rotation)).eulerAngles();
    }
    manager->StartCinematicQueue(placed);
  } else {
    manager->StartCinematicQueue(cinematics);
  }
  if (isIntro) manager->OfferSkip();
  manager->endInvoke = endInvoke;

  if (PlayerController* player = PlayerController::Of(this)) {
    if (!(newPlayerPosition == Vector3::zero())) {
      Quaternion facing = Quaternion::Euler(0, newPlayerAngle, 0);
      if (auto* body = player->GetComponent<Rigidbody>()) {
        body->SetPosition(newPlayerPosition);
        body->SetRotation(facing);
      } else {
        player->transform()->SetPositionAndRotation(newPlayerPosition, facing);
      }
    }
    // Runs even when no new pose is set, so the bear does not carry its speed into the scene.
    player->StopVelocity();
  }
  // Only the object's name is stored, so triggers that share a name count as one, even in
  // different scenes.
  if (dontPlayAgain) alreadyPlayed.push_back(gameObject()->name());
  if (!dontDestroy) Destroy(gameObject());
}

}  // namespace bt
