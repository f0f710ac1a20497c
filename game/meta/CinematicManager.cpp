/*
 * Plays a queue of steps, each with a camera pose, a line typed letter by letter, and either a set
 * duration or a wait for a tap. StartCinematicQueue shows the first step; NextCinematic, called by
 * a timer, a tap or an action, shows the following one or calls EndCinematic after the last.
 * EndCinematic stops typing and timers, restores the player UI and camera, and then runs the
 * action named in endInvoke. OfferSkip has to come after the start of a queue, because starting
 * one withdraws the permission to skip.
 */
#include "game/meta/CinematicManager.h"

#include "engine/ui/Widgets.h"

#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "game/core/AutoDestroy.h"
#include "game/core/GameManager.h"
#include "game/text/LanguageManager.h"

namespace bt {

CinematicManager* CinematicManager::In(const Scene* scene) { return scene ? scene->Find<CinematicManager>() : nullptr; }
CinematicManager* CinematicManager::Of(const Component* c) {
  GameObject* go = c ? c->gameObject() : nullptr;
  return go ? In(go->scene()) : nullptr;
}

Cinematic::Cinematic(std::string text_, Vector3 position_, Vector3 rotation_, CameraController::CameraMode cameraMode_,
                     float duration_, std::string characterName_)
    : text(std::move(text_)),
      position(position_),
      rotation(rotation_),
      cameraMode(cameraMode_),
      duration(duration_),
      characterName(std::move(characterName_)) {}

void Cinematic::Describe(StructBuilder<Cinematic>& s) {
  s.Field("text", &Cinematic::text)
      .Field("position", &Cinematic::position)
      .Field("rotation", &Cinematic::rotation)
      .Field("cameraMode", &Cinematic::cameraMode)
      .Field("duration", &Cinematic::duration)
      .Field("characterName", &Cinematic::characterName);
}

BT_REGISTER(CinematicManager, Behaviour) {
  t.Field("cinematicUI", &CinematicManager::cinematicUI);
  t.Field("tipsUI", &CinematicManager::tipsUI);
  t.Field("voice", &CinematicManager::voice);
  t.Field("intro", &CinematicManager::intro);
  t.Field("endInvoke", &CinematicManager::endInvoke);
  t.Action("NextCinematic", &CinematicManager::NextCinematic);
  t.Action("EndCinematic", &CinematicManager::EndCinematic);
  t.Action("CanSkip", &CinematicManager::CanSkip);
  t.Action("SkipAnimation", &CinematicManager::SkipAnimation);
  t.Action("ResetVorireTip", &CinematicManager::ResetVorireTip);
  t.Action("EndTutorial", &CinematicManager::EndTutorial);
  t.Action("OpenShop", &CinematicManager::OpenShop);
  t.Action("OpenDonator", &CinematicManager::OpenDonator);
}

namespace {

// The lambda runs during static initialisation and is there for its side effect, registering
// ResetStatics; the bool only gives it something to initialise.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&CinematicManager::ResetStatics);
  return true;
}();

// How long after a step starts taps are still ignored (so the tap that
// started or advanced it does not skip straight on).
constexpr float kSkipDelay = 0.1f;
// Time between two typed letters.
constexpr float kLetterTime = 0.01f;

// Length in bytes of the UTF-8 sequence that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
  // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so a letter stored as C3
  // A9 takes 2 bytes.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray byte: shown on its own rather than swallowing the next letter
}

}  // namespace

void CinematicManager::ResetStatics() { instance = nullptr; }

// ---- lifecycle ----

void CinematicManager::Awake() {
  // Published as early as possible: level behaviours start their cinematics
  // from their own Start, which may run before this one's.
  instance = this;
  FindTexts();
}

// Repeats the work of Awake, so a cinematicUI assigned between the two still gets its texts and
// skip button.
void CinematicManager::Start() {
  instance = this;
  FindTexts();
}

void CinematicManager::OnDestroy() {
  // A newer manager may already have published itself; its pointer must survive the end of this
  // one.
  if (instance == this) instance = nullptr;
}

void CinematicManager::FindTexts() {
  if (!cinematicUI) return;
  Transform* ui = cinematicUI->transform();
  if (Transform* t = ui->Find("Text")) cinematicText_ = t->gameObject()->GetComponent<Text>();
  if (Transform* t = ui->Find("Text Background/Character Text")) characterText_ = t->gameObject()->GetComponent<Text>();
  if (Transform* t = ui->Find("Continue")) skipHint_ = t->gameObject();
  if (Transform* t = ui->Find("Skip")) {
    skipButton_ = t->gameObject();
    if (auto* b = t->gameObject()->GetComponent<Button>()) {
      // FindTexts runs from both Awake and Start. Without the clearing, the button would hold two
      // listeners and call SkipQueue twice per click.
      b->onClick.RemoveAllListeners();
      // The listener holds a Ref instead of a bare "this", so a click after the manager is gone
      // does nothing.
      Ref<CinematicManager> self = this;
      b->onClick.AddListener([self] {
        if (self) self->SkipQueue();
      });
    }
  }
}

// Call it once a queue is running. With nothing running it hides the button and grants no
// permission.
void CinematicManager::OfferSkip() {
  skippable_ = isRunning;
  if (skipButton_) skipButton_->SetActive(skippable_);
}

void CinematicManager::SkipQueue() {
  if (!isRunning || !skippable_) return;
  // The queue's end action still runs, as at its natural end.
  EndCinematic();
}

bool CinematicManager::TappedThisFrame() {
  if (Input::touchCount() == 1 && Input::GetTouch(0).phase == TouchPhase::Began) return true;
  if (Input::GetButtonDown("Jump")) return true;
  return Input::GetMouseButtonDown(0);
}

// True only for steps with duration 0; a timed step moves on by its own timer and ignores taps.
// The bounds check has to stand before the lookup, since the queue may be empty.
bool CinematicManager::WaitingForTap() const {
  return isRunning && currentCinematic_ < cinematicQueue_.size() && cinematicQueue_[currentCinematic_].duration == 0 &&
         canSkip_;
}

void CinematicManager::Update() {
  // Cancel (Escape, Backspace, the pad's east button) skips what may be skipped.
  if (skippable_ && isRunning && Input::GetButtonDown("Cancel")) {
    // Escape is the pause key too: the press that skipped does not also pause.
    Input::UsePress("Cancel");
    SkipQueue();
    // The queue has ended here, so the same press must not go on to the tap handling below.
    return;
  }
  // The "continue" hint shows once a line is fully shown and waits for the player.
  if (skipHint_) {
    bool hint = WaitingForTap() && !animationRunning_;
    if (skipHint_->activeSelf() != hint) skipHint_->SetActive(hint);
  }
  // A tap during the typing only completes the line; it takes a second tap to move on.
  if (!WaitingForTap() || !TappedThisFrame()) return;
  if (animationRunning_) {
    SkipAnimation();
  } else {
    NextCinematic();
  }
}

// ---- the queue ----

void CinematicManager::StartCinematic(const Cinematic& cinematic) { StartCinematicQueue({cinematic}); }

// Replaces whatever is running without ending it: isRunning stays set, so the camera pose saved by
// the first queue is still the one restored at the end. An endInvoke set earlier is kept as well.
void CinematicManager::StartCinematicQueue(const std::vector<Cinematic>& cinematics) {
  cinematicQueue_ = cinematics;
  currentCinematic_ = 0;
  // A pending advance or skip permission of an earlier step must not act on this queue.
  CancelInvoke();
  skippable_ = false;
  if (skipButton_) skipButton_->SetActive(false);
  if (cinematicQueue_.empty()) {
    // Nothing to show: end as a finished queue would (the end action still runs).
    if (isRunning) EndCinematic();
    else if (!endInvoke.empty()) RunEndAction(std::exchange(endInvoke, std::string()));
    return;
  }
  ShowCinematic(cinematicQueue_[0]);
}

// Does nothing without a GameManager or once its playerUI is gone, so callers need no check of
// their own.
void CinematicManager::SetPlayerUI(bool shown) {
  GameManager* gm = GameManager::Of(this);
  if (gm && Alive(gm->playerUI)) gm->playerUI->SetActive(shown);
}

void CinematicManager::ShowCinematic(const Cinematic& cinematic) {
  Camera* cam = Camera::main();
  CameraController* controller = CameraController::main();
  // Saved on the first step only. On later steps the camera already stands at a cinematic pose,
  // and saving that would lose the place to return to. An intro leaves the camera alone, so there
  // is nothing to save.
  if (!isRunning && !intro) {
    if (cam) lastCameraPos_ = cam->transform()->position();
    if (controller) lastCameraMode_ = controller->mode;
  }
  isRunning = true;
  Report::SetBool("cinematic_running", true);
  if (!intro) SetPlayerUI(false);

  if (cinematicUI) {
    cinematicUI->SetActive(true);
    if (Transform* bg = cinematicUI->transform()->Find("Text Background"))
      bg->gameObject()->SetActive(!cinematic.text.empty());
  }
  // The typing appends to this label, so the previous line has to be cleared first.
  if (cinematicText_) cinematicText_->text.clear();

  if (!intro) {
    if (characterText_) characterText_->text = LanguageManager::GetText(cinematic.characterName);
    if (controller) controller->mode = cinematic.cameraMode;
    if (cam) cam->transform()->SetPositionAndRotation(cinematic.position, Quaternion::Euler(cinematic.rotation));
  }

  // Two typing routines would mix their letters in the same label, so the old one stops before a
  // new one starts.
  if (textRoutine_) StopRoutine(textRoutine_);
  textRoutine_ = {};
  animationRunning_ = false;
  if (!cinematic.text.empty()) textRoutine_ = StartRoutine(TextAnimation());

  // Duration 0 sets no timer and leaves the step to a tap.
  if (cinematic.duration != 0) Invoke("NextCinematic", cinematic.duration);

  canSkip_ = false;
  Invoke("CanSkip", kSkipDelay);

  // Compares the untranslated name, so the choice does not depend on the language. The action set
  // here waits through the remaining steps until EndCinematic takes it, and a later step with the
  // other name replaces it.
  if (cinematic.characterName == "Capitalus") endInvoke = "OpenShop";
  else if (cinematic.characterName == "Capitalos") endInvoke = "OpenDonator";
}

// Stops the typing before the index is used again, so a routine of the old step cannot write into
// the next one.
void CinematicManager::NextCinematic() {
  ++currentCinematic_;
  if (textRoutine_) StopRoutine(textRoutine_);
  textRoutine_ = {};
  animationRunning_ = false;
  if (currentCinematic_ >= cinematicQueue_.size()) EndCinematic();
  else ShowCinematic(cinematicQueue_[currentCinematic_]);
}

// Also reached from SkipQueue and as an action, so it may come in the middle of a step. Typing and
// timers stop first, the view is restored next, and the end action runs last, on a manager that is
// already idle.
void CinematicManager::EndCinematic() {
  isRunning = false;
  skippable_ = false;
  if (skipButton_) skipButton_->SetActive(false);
  Report::SetBool("cinematic_running", false);
  // An ended cinematic leaves nothing behind: no typing into the hidden box,
  // and no late automatic advance that would move the camera back again.
  if (textRoutine_) StopRoutine(textRoutine_);
  textRoutine_ = {};
  animationRunning_ = false;
  CancelInvoke();

  // Where no GameManager is found, the text box stays open and the camera stays at the last step's
  // pose.
  if (GameManager::Of(this)) {
    SetPlayerUI(true);
    if (cinematicUI) cinematicUI->SetActive(false);
    if (CameraController* controller = CameraController::main()) controller->mode = lastCameraMode_;
    if (Camera* cam = Camera::main()) cam->transform()->SetPosition(lastCameraPos_);
    ResetVorireTip();
  }
  // Emptied before the end action, which may itself start a new queue; clearing afterwards would
  // wipe that one.
  cinematicQueue_.clear();
  currentCinematic_ = 0;
  // The exchange empties endInvoke before the action runs, so the action is not repeated at the
  // next end and a name it sets itself is kept.
  if (!endInvoke.empty()) RunEndAction(std::exchange(endInvoke, std::string()));
}

// The log key contains the action's name, so each unknown name is reported once, not just the
// first.
void CinematicManager::RunEndAction(const std::string& action) {
  if (!CallAction(action))
    Log::Once(LogLevel::Warning, "cinematic-end-" + action,
              Cat(DebugName(), ": no end action named '", action, "'; nothing done"));
}

void CinematicManager::CanSkip() { canSkip_ = true; }

// Overwrites the partly typed text with the whole line. The step itself stays, and Update then
// shows the continue hint if the step waits for a tap.
void CinematicManager::SkipAnimation() {
  if (textRoutine_) StopRoutine(textRoutine_);
  textRoutine_ = {};
  if (cinematicText_ && currentCinematic_ < cinematicQueue_.size())
    cinematicText_->text = LanguageManager::GetText(cinematicQueue_[currentCinematic_].text);
  animationRunning_ = false;
}

Routine CinematicManager::TextAnimation() {
  animationRunning_ = true;
  // A copy that lives in the routine: the text being typed stays the same across the waits, even
  // if the language changes meanwhile.
  const std::string line =
      currentCinematic_ < cinematicQueue_.size() ? LanguageManager::GetText(cinematicQueue_[currentCinematic_].text)
                                                 : std::string();
  size_t at = 0;
  for (int i = 0; at < line.size(); ++i) {
    // A sequence cut off at the end takes only the bytes left: a 3-byte lead with 2 bytes
    // remaining gives 2.
    size_t n = std::min(Utf8Length((unsigned char)line[at]), line.size() - at);
    if (cinematicText_) cinematicText_->text.append(line, at, n);
    at += n;
    // i counts characters, not bytes, so every second one speaks: a line of 20 makes 10 sounds,
    // for i = 0, 2, up to 18.
    if (i % 2 == 0 && voice) {
      Camera* cam = Camera::main();
      Vector3 where = cam ? cam->transform()->position() : transform()->position();
      if (GameObject* v = Instantiate(voice.get(), where, Quaternion::identity())) {
        if (auto* ad = v->GetComponent<AutoDestroy>()) ad->SoundFX(120, 160);
        if (auto* src = v->GetComponent<AudioSource>()) {
          // The voice clip is a strip of syllables a second apart at most:
          // each letter pair starts at a different one.
          src->SetTime((float)Random::Range(0, 5));
          src->Play();
        }
      }
    }
    co_await Wait(kLetterTime);
  }
  animationRunning_ = false;
}

// ---- companion tips ----

void CinematicManager::ShowVorireTip(const std::string& txt) {
  if (!tipsUI) return;
  auto* anim = tipsUI->GetComponent<Animation>();
  if (anim && anim->isPlaying()) anim->Stop();
  // The label is the box's second child, so there must be at least two.
  if (tipsUI->transform()->childCount() > 1)
    if (auto* label = tipsUI->transform()->GetChild(1)->gameObject()->GetComponent<Text>())
      label->text = LanguageManager::GetText(txt);
  if (anim) {
    // Rewound so that a tip arriving during another one starts from the beginning of the clip.
    anim->Rewind();
    anim->Play();
  }
}

void CinematicManager::ResetVorireTip() { StartRoutine(ResetVorireTipRoutine()); }

// Starts the clip and stops it at the end of the frame, so the box gets no more than a moment of
// it instead of a whole tip.
Routine CinematicManager::ResetVorireTipRoutine() {
  Ref<GameObject> box = tipsUI;
  auto* anim = box ? box->GetComponent<Animation>() : nullptr;
  if (!anim) co_return;
  // The box can be destroyed during the wait, so the animation is held by a Ref and tested again
  // before the last Stop.
  Ref<Animation> a = anim;
  a->Stop();
  a->Play();
  co_await EndOfFrame();
  if (a) a->Stop();
}

// ---- end actions ----

GameObject* CinematicManager::HubUIChild(const std::string& path) const {
  // An empty path means the hub itself. The result is null when the scene, the hub or the child is
  // not there.
  Scene* s = gameObject()->scene();
  GameObject* hub = s ? s->Find("Hub UI") : nullptr;
  if (!hub) return nullptr;
  if (path.empty()) return hub;
  Transform* t = hub->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

void CinematicManager::EndTutorial() {
  GameObject* hub = HubUIChild("");
  // Sent by name, so this class needs no knowledge of the hub's type; a failed send ends in the
  // warning.
  if (!hub || !hub->TrySendMessage("HubIntroCinematic"))
    Log::Once(LogLevel::Warning, "cinematic-end-tutorial",
              Cat(DebugName(), ": EndTutorial: no hub behaviour on 'Hub UI' in this scene; nothing done"));
}

void CinematicManager::OpenShop() {
  GameObject* shop = HubUIChild("Shop");
  if (!shop) {
    Log::Once(LogLevel::Warning, "cinematic-open-shop", Cat(DebugName(), ": OpenShop: no 'Hub UI/Shop'; nothing done"));
    return;
  }
  shop->SetActive(true);
  // Gives keys and pad a selected button to start from in the opened shop.
  if (GameObject* cancel = HubUIChild("Shop/Cancel"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(cancel);
  // As an end action this runs after EndCinematic has shown the player UI again, so it has to be
  // hidden once more.
  SetPlayerUI(false);
}

void CinematicManager::OpenDonator() {
  GameObject* donation = HubUIChild("Donation");
  if (!donation) {
    Log::Once(LogLevel::Warning, "cinematic-open-donator",
              Cat(DebugName(), ": OpenDonator: no 'Hub UI/Donation'; nothing done"));
    return;
  }
  donation->SetActive(true);
  // Hidden again for the same reason as in OpenShop; the selection is left as it was.
  SetPlayerUI(false);
}

}  // namespace bt
