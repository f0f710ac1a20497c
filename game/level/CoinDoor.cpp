/*
 * Opens a level's door either at load, when the save says it was opened before, or when the bear
 * touches the trigger with enough coins. Both ways start the OpenDoor routine, which holds
 * doorIsOpening true while Update slides the panel, then destroys the panel and this component.
 * opening_ is set first and never cleared, so it bars a second opening and stops Update from
 * handling the help line.
 */
#include "game/level/CoinDoor.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/GameManager.h"
#include "game/core/LevelObjects.h"
#include "game/save/SaveManager.h"
#include "game/level/BearCage.h"
#include "game/player/PlayerController.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(CoinDoor, Behaviour) {
  t.Field("doorDisplay", &CoinDoor::doorDisplay);
  t.Field("door", &CoinDoor::door);
  t.Field("doorIsOpening", &CoinDoor::doorIsOpening);
  t.Field("openSound", &CoinDoor::openSound);
}

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&CoinDoor::ResetStatics);
  return true;
}();

}  // namespace

void CoinDoor::ResetStatics() {
  doorCondition = 60;
  openedThisGame = false;
}

void CoinDoor::Start() {
  Transform* t = transform();
  if (t->childCount() > 2) doorDisplay = t->GetChild(2)->gameObject()->GetComponent<TextMesh>();
  if (t->childCount() > 0) door = t->GetChild(0);
  // Only a touch during this visit sets this to true; a door that opens from the save leaves it
  // false.
  openedThisGame = false;

  SaveGame& game = SaveManager::GetCurrentSave();
  const uint8_t level = GameManager::GetLevelSuffix();
  // Level numbers count from 1 and 0 means no slot: level 3 reads coinDoors[2].
  if (level != 0 && level <= game.coinDoors.size() && game.coinDoors[level - 1]) {
    opening_ = true;
    StartRoutine(OpenDoor());
    return;
  }

  // Until the door has been opened once, only the first cage holds its bear.
  Scene* s = gameObject()->scene();
  GameObject* cages = FindLevelObject(s, "Cages");
  if (!cages) return;
  Transform* ct = cages->transform();
  // Starting at 1 leaves the first child as placed. Later cages are marked empty and lose their
  // child 1, while children without the Cage tag are switched off whole.
  for (int i = 1; i < ct->childCount(); ++i) {
    GameObject* child = ct->GetChild(i)->gameObject();
    if (child->CompareTag("Cage")) {
      if (auto* cage = child->GetComponent<BearCage>()) cage->emptyCage = true;
      if (child->transform()->childCount() > 1) child->transform()->GetChild(1)->gameObject()->SetActive(false);
    } else {
      child->SetActive(false);
    }
  }
}

void CoinDoor::ShowCount(int coins) {
  // The cast passes the uint8_t on as a number, not as a character type.
  if (Alive(doorDisplay)) doorDisplay->text = Cat(coins, "/", (int)doorCondition);
}

void CoinDoor::OnTriggerEnter(Collider* other) {
  if (opening_ || !other || !other->CompareTag("Player")) return;
  // The coins are compared, not spent: 59 leaves the door shut, 60 opens it and the count stays
  // 60.
  if (GameManager::coinCount < doorCondition) return;
  opening_ = true;
  StartRoutine(OpenDoor());
  SaveGame& game = SaveManager::GetCurrentSave();
  const uint8_t level = GameManager::GetLevelSuffix();
  if (level != 0 && level <= game.coinDoors.size()) game.coinDoors[level - 1] = true;
  openedThisGame = true;
  ShowOpened();
  if (GameManager* gm = openSound ? GameManager::Of(this) : nullptr)
    gm->CreateSound(openSound, transform()->position(), 95, 105, 1, 40);
}

Routine CoinDoor::OpenDoor() {
  doorIsOpening = true;
  if (Alive(doorDisplay)) Destroy(doorDisplay->gameObject());
  doorDisplay = nullptr;
  co_await Wait(kOpenTime);
  doorIsOpening = false;
  if (Alive(door)) Destroy(door->gameObject());
  // Removes only the component, so the help line set by ShowOpened stays in the scene.
  Destroy(this);
}

void CoinDoor::Update() {
  // World space makes the panel sink straight down however it is turned; 2 units a second for 3
  // seconds is about 6 units.
  if (doorIsOpening && Alive(door)) door->Translate(Vector3(0, -kSlideSpeed * Time::deltaTime, 0), Space::World);
  // Near the shut door a line says what opening it does.
  if (opening_) return;
  Transform* help = transform()->Find("Help");
  Transform* player = BearView::TransformOf(this);
  if (!help || !player) return;
  const bool near = (player->position() - transform()->position()).sqrMagnitude() < kHelpDistanceSqr;
  // The text is looked up only when the line goes from hidden to shown, not on each frame spent
  // near the door.
  if (near && !help->gameObject()->activeSelf())
    if (auto* text = help->gameObject()->GetComponent<TextMesh>()) text->text = LanguageManager::GetText("door_help");
  help->gameObject()->SetActive(near);
}

void CoinDoor::ShowOpened() {
  Transform* help = transform()->Find("Help");
  if (!help) return;
  if (auto* text = help->gameObject()->GetComponent<TextMesh>()) text->text = LanguageManager::GetText("door_opened");
  help->gameObject()->SetActive(true);
}

}  // namespace bt
