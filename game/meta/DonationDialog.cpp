/*
 * Puts the selection on the support button when the dialog is enabled, and opens the support page
 * from a stored address or from the game's assets.
 */
#include "game/meta/DonationDialog.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/platform/Browser.h"
#include "engine/ui/EventSystem.h"

namespace bt {

BT_REGISTER(DonationDialog, Behaviour) {
  t.Field("localPage", &DonationDialog::localPage);
  t.Action("OpenSupportPage", [](DonationDialog& d) { d.OpenSupportPage(); });
}

void DonationDialog::OnEnable() {
  if (Transform* support = transform()->Find("Window/Support"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(support->gameObject());
}

// The local page stands in only for an empty or unusable address. Once a stored address passes the
// check, its result is returned as it is, so a failed launch does not fall back.
bool DonationDialog::OpenSupportPage() {
  const std::string stored = Settings::GetString(kSettingKey);
  if (Browser::IsOpenableURL(stored)) return Browser::OpenURL(stored);
  if (!stored.empty())
    Log::Once(LogLevel::Warning, "donation-page",
              Cat(DebugName(), ": the stored ", kSettingKey, " \"", stored,
                  "\" is not a web address; the page shipped with the game opens instead"));
  return Browser::OpenPage(Paths::AssetsDir() + localPage);
}

}  // namespace bt
