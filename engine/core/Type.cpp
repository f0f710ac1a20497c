/*
 * Looks up component types by name and walks their base chains to answer questions about ancestry,
 * fields and actions. Types enter the registry through Register, which the registration macro
 * triggers during static initialisation; the containers are therefore function-local statics,
 * built on first use whatever the order of the source files.
 */
#include "engine/core/Type.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "engine/core/Object.h"

namespace bt {

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

// The search starts at the most derived type, so a field there hides a base field of the same
// name; ForEachField still visits both.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const ActionInfo* TypeInfo::FindAction(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& a : t->actions)
      if (a.name == n) return &a;
  return nullptr;
}

const std::string& TypeInfo::FieldDefault(const FieldInfo& f) const {
  static std::map<std::pair<const TypeInfo*, const FieldInfo*>, std::string> cache;
  auto key = std::make_pair(this, &f);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // References to map entries stay valid as the map grows, so the returned text can be held. An
  // abstract type leaves an empty entry.
  std::string& text = cache[key];
  if (create && f.write) {
    std::unique_ptr<Component> fresh = create();
    Json j;
    f.write(fresh.get(), j);
    text = j.dump();
  }
  return text;
}

void TypeInfo::ForEachField(const std::function<void(const FieldInfo&)>& fn) const {
  if (base) base->ForEachField(fn);
  for (auto& f : fields) fn(f);
}

namespace TypeRegistry {
namespace {
std::map<std::string, const TypeInfo*, std::less<>>& Map() {
  static std::map<std::string, const TypeInfo*, std::less<>> m;
  return m;
}
std::vector<const TypeInfo*>& List() {
  static std::vector<const TypeInfo*> v;
  return v;
}
}  // namespace
void Register(const TypeInfo* t) {
  Map()[t->name] = t;
  // Unlike the assignment above, emplace does not overwrite, so a real type name beats an equal
  // alias in either order of registration.
  for (auto& a : t->aliases) Map().emplace(a, t);
  List().push_back(t);
}
const TypeInfo* Find(std::string_view n) {
  auto it = Map().find(n);
  return it == Map().end() ? nullptr : it->second;
}
std::vector<const TypeInfo*> All() { return List(); }
}  // namespace TypeRegistry

}  // namespace bt
