/*
 * Runs the calls that scene data attaches to events, sending each action by name to its target,
 * and turns argument texts into values.
 */
#include "engine/core/Event.h"

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace bt {

void PersistentCall::Describe(StructBuilder<PersistentCall>& s) {
  s.Field("target", &PersistentCall::target);
  s.Field("action", &PersistentCall::action);
  s.Field("argument", &PersistentCall::argument);
  s.Field("dynamic", &PersistentCall::dynamic);
}

bool RunCall(const PersistentCall& call, const std::string& dynamicValue) {
  GameObject* go = call.target;
  // Tested at each call, since a target can be destroyed after the scene was wired.
  if (!go || go->IsDestroyed()) {
    Log::Once(LogLevel::Warning, "event-call-target:" + call.action, Cat("event call '", call.action, "' has no target"));
    return false;
  }
  bool ran = go->TrySendMessage(call.action, call.dynamic ? dynamicValue : call.argument);
  if (!ran)
    Log::Once(LogLevel::Warning, "event-call:" + go->Path() + ":" + call.action,
              Cat("no action '", call.action, "' on ", go->Path()));
  return ran;
}

// Exact match: "TRUE" and "yes" read as false.
bool ParseActionBool(const std::string& s) { return s == "true" || s == "True" || s == "1"; }

double ParseActionNumber(const std::string& s) {
  try {
    // Reads a leading number, so "12px" gives 12; a number too large for a double gives 0.
    return std::stod(s);
  } catch (...) {
    return 0;
  }
}

int ParseActionInt(const std::string& s, int fallback) {
  try {
    // Stops at the first non-digit, so "2.9" gives 2; a number too large for an int gives the
    // fallback.
    return std::stoi(s);
  } catch (...) {
    return fallback;
  }
}

}  // namespace bt
