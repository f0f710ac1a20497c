#pragma once
// Sharing a picture of the screen (a level's result, the arcade's haul).
// The share button hides the objects that should not be in the picture,
// waits two frames so the screen is drawn without them, captures it to
// "screenshot.png" in the data folder and shares it: on the desktop the
// picture is also kept in the pictures folder (Pictures/Brambleton, with a
// dated name; the data folder when that cannot be written, said once), the
// share text goes to the clipboard, the desktop's viewer shows the picture,
// and a toast says where it is. The objects come back once the game has the
// focus again; the back key (Escape) cancels at any point and brings them
// back at once. One share at a time.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"

namespace bt {

class Text;

class ScreenShare : public Behaviour {
  BT_COMPONENT(ScreenShare)
 public:
  std::vector<Ref<GameObject>> hideGameobjects;
  std::string toastPrefab = "share_toast";

  void Share();
  Routine ShareScreenshot();
  void Update() override;
  void OnApplicationFocus(bool focused) override { isFocus = focused; }
  void OnDisable() override;

  bool processing() const { return isProcessing; }
  // The last picture kept by a share (empty before the first).
  const std::string& lastPicture() const { return lastPicture_; }

  // Where the capture goes: "screenshot.png" in the data folder.
  static std::string CaptureFile();
  // Copies the capture to the pictures folder (the data folder when that
  // cannot be written); the copy's path, or empty when neither took it.
  // `fellBack` says which.
  static std::string KeepPicture(const std::string& capture, bool* fellBack);
  static void ResetStatics();

 private:
  void Restore();
  void DesktopShare(const std::string& capture);
  void Toast(const std::string& text);

  bool isProcessing = false;
  bool isFocus = true;
  RoutineHandle routine_;
  std::string lastPicture_;
  static inline bool fallbackSaid_ = false;
};

// A short note at the foot of the screen that goes by itself (real time,
// so a paused game still sees it go).
class ShareToast : public Behaviour {
  BT_COMPONENT(ShareToast)
 public:
  float lifetime = 5;
  Ref<Text> label;

  void Update() override;

 private:
  float shown_ = 0;
};

}  // namespace bt
