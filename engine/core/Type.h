#pragma once
// Component type descriptions: the name, the base, a factory, the scene-set
// fields and the action table (operations callable by name: Invoke, levers,
// scene-named actions). The same field table drives the scene loader, the
// validator, Instantiate and the dump.
//
// In the class:          BT_COMPONENT(Spinner)
// In its .cpp, inside the class's namespace:
//   BT_REGISTER(Spinner, Behaviour) {
//     t.Field("speed", &Spinner::speed);
//     t.Action("Reverse", &Spinner::Reverse);
//   }
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bt {

class Component;
class Object;
struct LoadContext;
struct CloneMap;
using Json = nlohmann::ordered_json;

struct Color;

struct FieldInfo {
  std::string name;
  std::string kind;  // "number", "bool", "string", "vector", "colour", "object path", "asset", "list of ...", "record"
  std::function<void(Component*, const Json&, LoadContext&)> read;
  std::function<void(const Component*, Json&)> write;
  std::function<void(Component*, const Component*, CloneMap&)> copy;
};

// An operation callable by name (Invoke, SendMessage, calls in scene data).
// One that takes an argument receives it as text ("0.5", "true", "English").
struct ActionInfo {
  std::string name;
  bool takesArgument = false;
  std::function<void(Component*, const std::string& argument)> call;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::vector<FieldInfo> fields;                       // this type's own fields
  std::vector<ActionInfo> actions;
  std::vector<std::string> aliases;
  std::vector<std::string> needs;  // scene paths the type looks up (TypeBuilder::Needs)
  // The lifecycle hooks the class overrides (HookBits), read from the class
  // itself when it is registered; zero for components that are not behaviours.
  uint32_t hooks = 0;
  // Named colours an animation clip may drive ("_Color", "_EmissionColor"),
  // for types that have them (renderers); searched through the bases.
  std::function<void(Component*, const std::string& name, const Color&)> writeColor;
  std::function<bool(Component*, const std::string& name, Color* out)> readColor;

  bool IsA(const TypeInfo& other) const;
  const FieldInfo* FindField(std::string_view n) const;  // searches the bases too
  const ActionInfo* FindAction(std::string_view n) const;  // searches the bases too
  // Base fields first, then this type's.
  void ForEachField(const std::function<void(const FieldInfo&)>& fn) const;
  // A field's value in a fresh component of this type, as JSON text; empty
  // for types that cannot be made (abstract ones). Worked out once.
  const std::string& FieldDefault(const FieldInfo& f) const;
};

namespace TypeRegistry {
void Register(const TypeInfo* t);
const TypeInfo* Find(std::string_view nameOrAlias);
std::vector<const TypeInfo*> All();
}  // namespace TypeRegistry

template <class T> class TypeBuilder;  // Fields.h

}  // namespace bt

#define BT_COMPONENT(T)                                                      \
 public:                                                                     \
  static const ::bt::TypeInfo& StaticType();                                 \
  const ::bt::TypeInfo& Type() const override { return T::StaticType(); }

#define BT_CONCAT_INNER(a, b) a##b
#define BT_CONCAT(a, b) BT_CONCAT_INNER(a, b)

#define BT_REGISTER_IMPL(T, BASE, NAME)                                                        \
  static void BT_CONCAT(NAME, _describe)(::bt::TypeBuilder<T> & t);                            \
  const ::bt::TypeInfo& T::StaticType() {                                                      \
    static const ::bt::TypeInfo* info =                                                        \
        ::bt::MakeTypeInfo<T>(#T, &BASE::StaticType(), &BT_CONCAT(NAME, _describe));           \
    return *info;                                                                              \
  }                                                                                            \
  [[maybe_unused]] static const ::bt::TypeInfo& BT_CONCAT(NAME, _reg) = T::StaticType();       \
  static void BT_CONCAT(NAME, _describe)([[maybe_unused]] ::bt::TypeBuilder<T> & t)

#define BT_REGISTER(T, BASE) BT_REGISTER_IMPL(T, BASE, BT_CONCAT(bt_type_, __LINE__))
