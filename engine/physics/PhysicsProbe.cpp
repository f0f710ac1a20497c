// A scene helper that publishes the trigger and collision events its object
// receives into the run report, so headless runs of physics fixture scenes
// can be checked from outside: "<label>_trigger_enter" (count),
// "<label>_events" ("trigger_enter:Ball;collision_enter:Floor;..." in order,
// stays only counted) and, when asked, "<label>_position".
#include <cctype>

#include "engine/core/Fields.h"
#include "engine/core/Report.h"
#include "engine/physics/Physics.h"

namespace bt {

class PhysicsEventProbe : public Behaviour {
 public:
  BT_COMPONENT(PhysicsEventProbe)
  std::string label;  // default: the object's name
  bool publishPosition = false;

  void Start() override {
    Report::SetString(Key("events"), "");
    Publish();
  }
  void FixedUpdate() override { Publish(); }
  void OnTriggerEnter(Collider* o) override { Note("trigger_enter", o ? o->gameObject() : nullptr); }
  void OnTriggerStay(Collider* o) override { Report::Increment(Key("trigger_stay")); }
  void OnTriggerExit(Collider* o) override { Note("trigger_exit", o ? o->gameObject() : nullptr); }
  void OnCollisionEnter(const Collision& c) override {
    Note("collision_enter", c.gameObject);
    if (!c.contacts.empty()) Report::SetVector(Key("contact_normal"), c.contacts[0].normal);
  }
  void OnCollisionStay(const Collision& c) override { Report::Increment(Key("collision_stay")); }
  void OnCollisionExit(const Collision& c) override { Note("collision_exit", c.gameObject); }

 private:
  std::string Key(const char* what) const {
    std::string base = label.empty() ? gameObject()->name() : label;
    std::string out;
    for (char ch : base) out.push_back(std::isalnum((unsigned char)ch) ? (char)std::tolower((unsigned char)ch) : '_');
    return out + "_" + what;
  }
  void Publish() {
    if (publishPosition) Report::SetVector(Key("position"), transform()->position());
  }
  void Note(const char* what, GameObject* other) {
    Report::Increment(Key(what));
    std::string list = Report::GetString(Key("events"));
    if (!list.empty()) list += ";";
    list += std::string(what) + ":" + (other ? other->name() : std::string("(gone)"));
    Report::SetString(Key("events"), list);
  }
};

BT_REGISTER(PhysicsEventProbe, Behaviour) {
  t.Field("label", &PhysicsEventProbe::label);
  t.Field("publishPosition", &PhysicsEventProbe::publishPosition);
}

}  // namespace bt
