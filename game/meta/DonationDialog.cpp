#include "game/meta/DonationDialog.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/platform/Browser.h"
#include "engine/ui/EventSystem.h"

namespace bt {

BT_REGISTER(DonationDialog, Behaviour) {
  t.Field("supportPage", &DonationDialog::supportPage);
  t.Action("OpenSupportPage", [](DonationDialog& d) { d.OpenSupportPage(); });
}

void DonationDialog::OnEnable() {
  if (Transform* support = transform()->Find("Window/Support"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(support->gameObject());
}

bool DonationDialog::OpenSupportPage() {
  if (!Browser::IsOpenableURL(supportPage)) {
    Log::Once(LogLevel::Warning, "donation-page", Cat(DebugName(), ": the support page \"", supportPage, "\" is not a web address; nothing opened"));
    return false;
  }
  return Browser::OpenURL(supportPage);
}

}  // namespace bt
