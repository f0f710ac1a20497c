#include "game/services/ScreenShare.h"

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/StaticReset.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/io/Paths.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Clipboard.h"
#include "engine/ui/Graphics.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(ScreenShare, Behaviour) {
  t.Field("hideGameobjects", &ScreenShare::hideGameobjects);
  t.Field("toastPrefab", &ScreenShare::toastPrefab);
  t.Action("Share", &ScreenShare::Share);
}

BT_REGISTER(ShareToast, Behaviour) {
  t.Field("lifetime", &ShareToast::lifetime).Range(0.5f, 60);
  t.Field("label", &ShareToast::label);
}

namespace {
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add(&ScreenShare::ResetStatics);
  return true;
}();

// A picture of the screen is a few megabytes at most.
constexpr size_t kMaxPictureBytes = size_t(64) << 20;
}  // namespace

void ScreenShare::ResetStatics() { fallbackSaid_ = false; }

std::string ScreenShare::CaptureFile() { return Paths::DataDir() + "screenshot.png"; }

void ScreenShare::Share() {
  // A second tap while a share is under way is ignored.
  if (isProcessing) return;
  routine_ = StartRoutine(ShareScreenshot());
}

Routine ScreenShare::ShareScreenshot() {
  isProcessing = true;
  for (Ref<GameObject>& go : hideGameobjects)
    if (go) go->SetActive(false);
  // The screen is drawn once without them before it is taken.
  co_await EndOfFrame();
  co_await EndOfFrame();

  const std::string capture = CaptureFile();
  std::string error;
  const bool captured = Screenshot::Write(capture, &error);
  co_await WaitRealtime(0.3f);
  if (!captured) {
    Log::Warn("share: could not capture the screen: ", error);
  } else {
    DesktopShare(capture);
    co_await WaitRealtime(1);
  }
  // Back from the viewer the picture opened in.
  co_await Until([this] { return isFocus; });
  Restore();
}

void ScreenShare::Update() {
  // The back key cancels a share under way and puts everything back.
  if (!isProcessing || !Input::GetKeyDown(KeyCode::Escape)) return;
  Input::UsePress("Cancel");
  if (routine_) StopRoutine(routine_);
  Restore();
}

void ScreenShare::OnDisable() {
  // Switched off mid-share (the panel closed): nothing stays hidden.
  if (isProcessing) Restore();
}

void ScreenShare::Restore() {
  routine_ = {};
  for (Ref<GameObject>& go : hideGameobjects)
    if (go) go->SetActive(true);
  isProcessing = false;
}

std::string ScreenShare::KeepPicture(const std::string& capture, bool* fellBack) {
  if (fellBack) *fellBack = false;
  std::string data;
  if (!Paths::ReadFile(capture, data, kMaxPictureBytes) || data.empty()) return {};
  std::string error;
  if (std::string pictures = Paths::UserPicturesDir(); !pictures.empty()) {
    const std::string dir = pictures + "Brambleton/";
    if (Paths::MakeDirs(dir)) {
      const std::string path = Paths::DatedPictureName(dir, "brambleton-share");
      if (Paths::WriteFileAtomic(path, data, &error)) return path;
    } else {
      error = "cannot make " + dir;
    }
  } else {
    error = "no pictures folder";
  }
  if (fellBack) *fellBack = true;
  Log::Once(LogLevel::Warning, "share-pictures-fallback",
            Cat("share: pictures go to the data folder ", Paths::DataDir(), " (", error, ")"));
  const std::string path = Paths::DatedPictureName(Paths::DataDir(), "brambleton-share");
  return Paths::WriteFileAtomic(path, data, &error) ? path : std::string();
}

void ScreenShare::DesktopShare(const std::string& capture) {
  bool fellBack = false;
#ifdef __EMSCRIPTEN__
  // The page keeps no pictures folder: the capture itself is offered as a
  // download, and no copy fills the page's storage.
  const std::string picture = capture;
#else
  const std::string picture = KeepPicture(capture, &fellBack);
#endif
  lastPicture_ = picture.empty() ? capture : picture;
  Clipboard::SetText(LanguageManager::GetText("share_text"));
  Browser::OpenFile(lastPicture_);
#ifdef __EMSCRIPTEN__
  const char* savedKey = "share_downloaded";
#else
  const char* savedKey = "share_saved";
#endif
  std::string note = Cat(LanguageManager::GetText(savedKey), " ", lastPicture_, "\n", LanguageManager::GetText("share_copied"));
  // Where the pictures went instead is said once a run.
  if (fellBack && !fallbackSaid_) {
    fallbackSaid_ = true;
    note = Cat(LanguageManager::GetText("share_fallback"), " ", Paths::DataDir(), "\n", note);
  }
  Log::Info("share: picture at ", lastPicture_);
  Toast(note);
}

void ScreenShare::Toast(const std::string& text) {
  std::string error;
  GameObject* tmpl = Prefabs::Get(toastPrefab, &error);
  if (!tmpl) {
    Log::Once(LogLevel::Warning, "share-toast", Cat("share: no toast '", toastPrefab, "': ", error));
    return;
  }
  GameObject* toast = Instantiate(tmpl);
  if (!toast) return;
  if (auto* t = toast->GetComponent<ShareToast>())
    if (Text* label = t->label.get()) label->text = text;
  toast->SetActive(true);
}

void ShareToast::Update() {
  shown_ += Time::unscaledDeltaTime;
  if (shown_ >= lifetime) Destroy(gameObject());
}

}  // namespace bt
