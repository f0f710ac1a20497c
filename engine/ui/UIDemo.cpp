// A small behaviour for the UI test scene: shows what the menu did in a
// status line and publishes it in the run report ("ui_status"), so scripted
// runs can check that clicks, keys and pads reach the widgets.
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Report.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UIEvents.h"

namespace bt {

class UIDemo : public Behaviour {
  BT_COMPONENT(UIDemo)
 public:
  Ref<Text> status;
  Ref<Text> volumeLabel;

  void Say(const std::string& s) {
    if (Alive(status)) status->text = s;
    Report::SetString("ui_status", s);
  }
  void Play() { Say("Play pressed"); }
  void Options() { Say("Options pressed"); }
  void Quit() { Say("Quit pressed"); }
  void Update() override {
    GameObject* sel = UI::GetSelected();
    Report::SetString("ui_selected", sel ? sel->Path() : "");
  }
};

BT_REGISTER(UIDemo, Behaviour) {
  t.Field("status", &UIDemo::status);
  t.Field("volumeLabel", &UIDemo::volumeLabel);
  t.Action("Play", &UIDemo::Play);
  t.Action("Options", &UIDemo::Options);
  t.Action("Quit", &UIDemo::Quit);
  t.Action("SetVolume", [](UIDemo& d, const std::string& v) {
    if (Alive(d.volumeLabel)) d.volumeLabel->text = "Music : " + v + "%";
    Report::SetString("ui_volume", v);
  });
  t.Action("Pick", [](UIDemo& d, const std::string& v) { d.Say("Picked " + v); });
  t.Action("Flowers", [](UIDemo& d, const std::string& v) { d.Say("Flowers " + v); });
  t.Action("Birds", [](UIDemo& d, const std::string& v) { d.Say("Birds " + v); });
  t.Action("Difficulty", [](UIDemo& d, const std::string& v) { d.Say("Difficulty " + v); });
}


}  // namespace bt
