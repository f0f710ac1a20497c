#pragma once
// Field tables: how each kind of member is read from scene JSON, written to
// it, and copied by Instantiate. Include this only in the .cpp files that
// register types (it pulls in nlohmann/json).
#include <nlohmann/json.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class Scene;

struct LoadContext {
  std::string file;                 // for messages
  std::vector<std::string> where;   // JSON pointer segments of the value being read
  std::vector<std::string>* errors = nullptr;
  Transform* root = nullptr;        // paths resolve below this (prefabs) or from the scene root when null
  Scene* scene = nullptr;
  bool prefabFile = false;          // building a prefab file: its scene is not known yet
  struct Fixup {
    std::string path;
    std::string where;
    std::function<bool(GameObject*, std::string* why)> apply;
    std::string neededBy;  // set for a path a type declares it needs (TypeBuilder::Needs)
  };
  std::vector<Fixup> fixups;
  // Objects one file builds, prefab copies counted with all their objects: a
  // prefab of ten copies of a prefab of ten copies of ... would otherwise
  // build millions from a few kilobytes. Past the budget the rest is refused
  // with the file and the place.
  static constexpr size_t kMaxObjects = 100000;
  size_t objects = 0;
  bool overBudget = false;
  // Counts `n` more objects; false (and one error) when that passes the budget.
  bool Spend(size_t n);

  std::string Pointer() const;
  void Error(const std::string& message);
  // A value that loads but had to be changed (clamped into its range): one
  // log line with the place at a normal load, an error for --validate.
  void Warn(const std::string& message);
  // A number (or each number of a list) clamped into [lo, hi]; true if any
  // changed. Reports the change through Warn.
  bool ClampNumbers(Json& value, float lo, float hi);
  // Adds one segment to `where` for as long as it lives, so early returns also take it off again.
  // Scopes must end in the reverse order of their creation, because the destructor pops whatever
  // is last. Reading `text` in the third record of a list has "2" and "text" as its last segments.
  struct Scope {
    LoadContext& c;
    Scope(LoadContext& ctx, std::string seg) : c(ctx) { c.where.push_back(std::move(seg)); }
    ~Scope() { c.where.pop_back(); }
  };
  // Resolves every deferred object reference; errors go to `errors`.
  void ResolveFixups();
};

// Maps originals to copies while Instantiate runs.
struct CloneMap {
  std::unordered_map<const Object*, Object*> map;
  // A reference into the cloned tree becomes the matching copy; one to an object outside it is not
  // in the map and comes back unchanged, so the copy shares that target. The cast is unchecked: an
  // entry must map an object to a copy of the same type.
  template <class T> T* Get(T* original) const {
    if (!original) return nullptr;
    auto it = map.find(original);
    return it == map.end() ? original : static_cast<T*>(it->second);
  }
};

std::string JsonTypeName(const Json& j);
GameObject* PrefabTemplate(const std::string& name, std::string* error);  // Prefabs.cpp

// Has no general definition, so registering a member of a type without a specialisation fails to
// compile. The second parameter is there for the enable_if conditions below.
template <class T, class = void> struct FieldTraits;

// Raw pointers to scene objects are refused in field tables, lists included.
template <class M> struct RawObjectPointer : std::false_type {};
// T must be a complete type here, or its base classes cannot be looked up. The vector case below
// peels off one level at a time, so nested lists of pointers are refused too.
template <class T> struct RawObjectPointer<T*>
    : std::bool_constant<std::is_base_of_v<Object, std::remove_cv_t<T>>> {};
template <class E> struct RawObjectPointer<std::vector<E>> : RawObjectPointer<E> {};


// True for a struct with a single, reachable Describe; it selects the record form of FieldTraits
// below.
template <class S> concept DescribedStruct = requires { &S::Describe; };

template <class S> class StructBuilder;

template <> struct FieldTraits<bool> {
  static const char* Kind() { return "bool"; }
  // Takes 0 and 1 as well as true and false. Other values, 2 or 1.0 for example, are errors and
  // leave v as it was.
  static void Read(bool& v, const Json& j, LoadContext& c) {
    if (j.is_boolean()) v = j.get<bool>();
    else if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1)) v = j.get<int64_t>() != 0;
    else c.Error("expected bool, got " + JsonTypeName(j));
  }
  static void Write(const bool& v, Json& j) { j = v; }
  static void Copy(bool& d, const bool& s, CloneMap&) { d = s; }
};

template <class N> struct FieldTraits<N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>>> {
  static const char* Kind() { return "number"; }
  static void Read(N& v, const Json& j, LoadContext& c) {
    if (!j.is_number()) { c.Error("expected number, got " + JsonTypeName(j)); return; }
    if constexpr (std::is_integral_v<N>) {
      // Out-of-range values are refused rather than wrapped (a count of
      // -2147483649 must not become 2147483647).
      using L = std::numeric_limits<N>;
      // Powers of two are exact in a double, while the largest 64-bit integer is not and would
      // round up. So the upper bound is one past the maximum and is compared with <. For a 32-bit
      // int, digits is 31, giving -2147483648 <= d < 2147483648; for uint8_t it is 0 <= d < 256.
      const double hi = std::ldexp(1.0, L::digits), lo = L::is_signed ? -hi : 0.0;
      bool fits;
      // Must come before the is_number_integer test, which is also true for unsigned values: one
      // above the int64_t maximum would turn negative when read as int64_t.
      if (j.is_number_unsigned()) {
        fits = j.get<uint64_t>() <= (uint64_t)L::max();
      } else if (j.is_number_integer()) {
        int64_t x = j.get<int64_t>();
        // A negative number is refused at once for an unsigned N; otherwise it is compared as
        // signed, and the rest as unsigned, so no comparison mixes signs. For int8_t, -128 fits
        // and -129 does not; for uint32_t, -1 does not.
        fits = x < 0 ? L::is_signed && x >= (int64_t)L::min() : (uint64_t)x <= (uint64_t)L::max();
      } else {
        double d = j.get<double>();
        // Accepts 3.0 and 1e3 but not 3.5. Infinity equals its own floor, so it needs the separate
        // isfinite test.
        if (!std::isfinite(d) || d != std::floor(d)) { c.Error("expected whole number, got " + j.dump()); return; }
        fits = d >= lo && d < hi;
      }
      if (!fits) { c.Error("whole number out of range: " + j.dump()); return; }
      // Reached only after the range check, as converting a double that does not fit to an integer
      // is undefined behaviour.
      v = j.is_number_float() ? (N)j.get<double>() : j.get<N>();
    } else {
      double d = j.get<double>();
      // Checked before narrowing: 1e39 is a valid double but above the largest float, about
      // 3.4e38, so a float field refuses it and keeps its value.
      if (!std::isfinite(d) || std::fabs(d) > (double)std::numeric_limits<N>::max()) {
        c.Error("expected finite number, got " + j.dump());
        return;
      }
      v = (N)d;
    }
  }
  static void Write(const N& v, Json& j) { j = v; }
  static void Copy(N& d, const N& s, CloneMap&) { d = s; }
};

// Names of an enum's values, for scene data: specialise with BT_ENUM_NAMES
// (inside namespace bt, before the registration that uses the enum).
template <class E> struct EnumNames {
  // One entry with a null name, because an array cannot be empty. Test `known` before using the
  // table.
  static constexpr std::pair<E, const char*> values[] = {{E{}, nullptr}};
  static constexpr bool known = false;
};
// Null when the enum has no names or the value is not among them. If two names share a value, the
// first listed is returned.
template <class E> const char* EnumName(E v) {
  if constexpr (EnumNames<E>::known)
    for (auto& [e, n] : EnumNames<E>::values)
      if (e == v) return n;
  return nullptr;
}
template <class E> std::string EnumKind() {
  if constexpr (!EnumNames<E>::known) {
    return "number";
  } else {
    std::string k = "one of";
    // "one of" is 6 characters long, so only the first name sees a size of 6 and gets a plain
    // space; later ones get a comma. The result is like "one of Spot, Directional, Point".
    for (auto& [e, n] : EnumNames<E>::values) k += Cat(std::string(k.size() > 6 ? ", " : " "), n);
    return k;
  }
}

// Enum fields read a value's name ("Swimming") or its number, and are written
// by name where the enum has names.
template <class E> struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const char* Kind() {
    // Static, so that the pointer returned stays valid after the call.
    static const std::string k = EnumKind<E>();
    return k.c_str();
  }
  static void Read(E& v, const Json& j, LoadContext& c) {
    if (j.is_string()) {
      // Names must match exactly, case included. For an enum without names this loop is not
      // compiled in, and a string is then an error.
      if constexpr (EnumNames<E>::known)
        for (auto& [e, n] : EnumNames<E>::values)
          if (j.get<std::string>() == n) {
            v = e;
            return;
          }
      c.Error("expected " + std::string(Kind()) + ", got \"" + j.get<std::string>() + "\"");
      return;
    }
    if (!j.is_number_integer()) { c.Error("expected whole number, got " + JsonTypeName(j)); return; }
    // The third test is for unsigned values too big for int64_t: 18446744073709551615 read as
    // int64_t is -1, which would pass the first two.
    if (j.get<int64_t>() < INT_MIN || j.get<int64_t>() > INT_MAX || (j.is_number_unsigned() && j.get<uint64_t>() > INT_MAX)) {
      c.Error("whole number out of range: " + j.dump());
      return;
    }
    // The number need not be one of the named values; Write gives an unnamed one back as a number.
    v = (E)j.get<int>();
  }
  static void Write(const E& v, Json& j) {
    if (const char* n = EnumName(v)) j = n;
    else j = (int)v;
  }
  static void Copy(E& d, const E& s, CloneMap&) { d = s; }
};

template <> struct FieldTraits<std::string> {
  static const char* Kind() { return "string"; }
  static void Read(std::string& v, const Json& j, LoadContext& c) {
    if (j.is_string()) v = j.get<std::string>();
    else c.Error("expected string, got " + JsonTypeName(j));
  }
  static void Write(const std::string& v, Json& j) { j = v; }
  static void Copy(std::string& d, const std::string& s, CloneMap&) { d = s; }
};

// `out` needs room for maxCount floats. The vector readers below use it only when this returns
// true, so otherwise the field keeps its old value.
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, LoadContext& c, const char* what);

template <> struct FieldTraits<Vector2> {
  static const char* Kind() { return "vector"; }
  static void Read(Vector2& v, const Json& j, LoadContext& c) { float f[2]; if (ReadFloats(j, f, 2, 2, c, "vector of 2 numbers")) v = {f[0], f[1]}; }
  static void Write(const Vector2& v, Json& j) { j = Json::array({v.x, v.y}); }
  static void Copy(Vector2& d, const Vector2& s, CloneMap&) { d = s; }
};
template <> struct FieldTraits<Vector3> {
  static const char* Kind() { return "vector"; }
  static void Read(Vector3& v, const Json& j, LoadContext& c) { float f[3]; if (ReadFloats(j, f, 3, 3, c, "vector of 3 numbers")) v = {f[0], f[1], f[2]}; }
  static void Write(const Vector3& v, Json& j) { j = Json::array({v.x, v.y, v.z}); }
  static void Copy(Vector3& d, const Vector3& s, CloneMap&) { d = s; }
};
template <> struct FieldTraits<Vector4> {
  static const char* Kind() { return "vector"; }
  static void Read(Vector4& v, const Json& j, LoadContext& c) { float f[4]; if (ReadFloats(j, f, 4, 4, c, "vector of 4 numbers")) v = {f[0], f[1], f[2], f[3]}; }
  static void Write(const Vector4& v, Json& j) { j = Json::array({v.x, v.y, v.z, v.w}); }
  static void Copy(Vector4& d, const Vector4& s, CloneMap&) { d = s; }
};
// Rotations are written as Euler angles in degrees.
template <> struct FieldTraits<Quaternion> {
  static const char* Kind() { return "vector"; }
  static void Read(Quaternion& v, const Json& j, LoadContext& c) { float f[3]; if (ReadFloats(j, f, 3, 3, c, "Euler angles (3 numbers)")) v = Quaternion::Euler(f[0], f[1], f[2]); }
  // The angles come from the quaternion, not from the text that was read, so they can differ from
  // those in the file and still give the same rotation.
  static void Write(const Quaternion& v, Json& j) { Vector3 e = v.eulerAngles(); j = Json::array({e.x, e.y, e.z}); }
  static void Copy(Quaternion& d, const Quaternion& s, CloneMap&) { d = s; }
};
// Colours: "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] in 0..1.
bool ParseColor(const Json& j, Color& out, LoadContext& c);
template <> struct FieldTraits<Color> {
  static const char* Kind() { return "colour"; }
  static void Read(Color& v, const Json& j, LoadContext& c) { ParseColor(j, v, c); }
  // Written as four numbers even if the file gave a "#RRGGBB" text.
  static void Write(const Color& v, Json& j) { j = Json::array({v.r, v.g, v.b, v.a}); }
  static void Copy(Color& d, const Color& s, CloneMap&) { d = s; }
};

// Object references: a slash path ("GameManager/Canvas"), null, or
// {"prefab": "name"} for a template. Paths are from the scene root, or from
// the prefab's root inside prefab files ("." is the root itself).
void ReadObjectRef(const Json& j, LoadContext& c, std::function<bool(GameObject*, std::string*)> apply);
std::string RefPath(const GameObject* go);

// A null object is a success and clears the slot. If the object lacks the component, the slot ends
// up null and `why` names the missing type.
template <class T> bool AssignRef(T*& slot, GameObject* go, std::string* why) {
  if (!go) { slot = nullptr; return true; }
  if constexpr (std::is_same_v<T, GameObject>) {
    slot = go;
  } else if constexpr (std::is_same_v<T, Transform>) {
    slot = go->transform();
  } else {
    slot = go->GetComponent<T>();
    if (!slot) { *why = "object has no " + T::StaticType().name; return false; }
  }
  return true;
}

template <class T> struct FieldTraits<Ref<T>> {
  static const char* Kind() { return "object path"; }
  // Clears the field first, so a reference that cannot be resolved ends as null and not as its
  // earlier target.
  static void Read(Ref<T>& v, const Json& j, LoadContext& c) {
    v = nullptr;
    // The callback keeps this address and may run as late as ResolveFixups, so the field must not
    // be moved or destroyed before then. Lists are therefore sized before their elements are read.
    Ref<T>* slot = &v;
    ReadObjectRef(j, c, [slot](GameObject* go, std::string* why) {
      T* p = nullptr;
      bool ok = AssignRef(p, go, why);
      *slot = p;
      return ok;
    });
  }
  static void Write(const Ref<T>& v, Json& j) {
    T* p = v.get();
    if (!p) { j = nullptr; return; }
    // A component is written as the path of its object; reading finds it again through
    // GetComponent with the field's type.
    if constexpr (std::is_same_v<T, GameObject>) j = RefPath(p);
    else j = RefPath(p->gameObject());
  }
  static void Copy(Ref<T>& d, const Ref<T>& s, CloneMap& m) { d = m.Get(s.get()); }
};

template <class A> struct FieldTraits<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
  static const char* Kind() { return "asset"; }
  static void Read(std::shared_ptr<A>& v, const Json& j, LoadContext& c) {
    if (j.is_null()) { v.reset(); return; }
    if (!j.is_string()) { c.Error("expected asset name, got " + JsonTypeName(j)); return; }
    std::string err;
    // Assigned even when loading fails, so a missing asset leaves the field empty, not on its
    // previous asset.
    v = Assets::Load<A>(j.get<std::string>(), &err);
    // Only a null result is an error here. An asset that loaded with a problem noted on it is kept
    // and gives a warning.
    if (!v) c.Error("missing asset '" + j.get<std::string>() + "'" + (err.empty() ? "" : ": " + err));
    else if (!v->problem.empty()) c.Warn("asset '" + j.get<std::string>() + "': " + v->problem);
  }
  static void Write(const std::shared_ptr<A>& v, Json& j) { if (v) j = v->name; else j = nullptr; }
  // Original and copy share one asset; its contents are not duplicated.
  static void Copy(std::shared_ptr<A>& d, const std::shared_ptr<A>& s, CloneMap&) { d = s; }
};

template <class E> struct FieldTraits<std::vector<E>> {
  static std::string KindName() { return std::string("list of ") + FieldTraits<E>::Kind(); }
  // Built from the element's kind, so a list of lists of floats gives "list of list of number".
  // The static keeps the text alive for the caller.
  static const char* Kind() { static std::string k = KindName(); return k.c_str(); }
  static void Read(std::vector<E>& v, const Json& j, LoadContext& c) {
    if (!j.is_array()) { c.Error("expected list, got " + JsonTypeName(j)); return; }
    v.clear();
    // Sized once, before reading, so element addresses held by pending references stay valid. A
    // bad element keeps its default at its own index: [1, "x", 3] read as ints gives 1, 0, 3 and
    // an error at index 1.
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      LoadContext::Scope s(c, std::to_string(i));
      // std::vector<bool> packs its elements into bits, so v[i] is not a bool& and the value goes
      // through a local.
      if constexpr (std::is_same_v<E, bool>) {
        bool b = false;
        FieldTraits<bool>::Read(b, j[i], c);
        v[i] = b;
      } else {
        FieldTraits<E>::Read(v[i], j[i], c);
      }
    }
  }
  static void Write(const std::vector<E>& v, Json& j) {
    j = Json::array();
    for (size_t i = 0; i < v.size(); ++i) {
      Json e;
      if constexpr (std::is_same_v<E, bool>) { bool b = v[i]; FieldTraits<bool>::Write(b, e); }
      else FieldTraits<E>::Write(v[i], e);
      j.push_back(std::move(e));
    }
  }
  static void Copy(std::vector<E>& d, const std::vector<E>& s, CloneMap& m) {
    if constexpr (std::is_same_v<E, bool>) {
      d = s;
    } else {
      // Elements are copied one by one, not by assigning the vector, so that references inside
      // them pass through the CloneMap. The resize also drops surplus elements of the destination.
      d.resize(s.size());
      for (size_t i = 0; i < s.size(); ++i) FieldTraits<E>::Copy(d[i], s[i], m);
    }
  }
};

// Plain records set in scene data: a struct with
//   static void Describe(bt::StructBuilder<S>& s) { s.Field("text", &S::text); ... }
template <class S> struct StructField {
  std::string name;
  std::function<void(S&, const Json&, LoadContext&)> read;
  std::function<void(const S&, Json&)> write;
  std::function<void(S&, const S&, CloneMap&)> copy;
};
// Collects the fields of a plain record, as TypeBuilder does for a component, but with functions
// typed on S, so no casts are needed.
template <class S> class StructBuilder {
 public:
  template <class M> StructBuilder& Field(const char* name, M S::*member) {
    static_assert(!RawObjectPointer<M>::value, "hold object and component references in fields as Ref<T>");
    // The lambdas capture only the pointer to member, so they hold no instance and serve every S
    // passed to them.
    fields.push_back({name, [member](S& s, const Json& j, LoadContext& c) { FieldTraits<M>::Read(s.*member, j, c); },
                      [member](const S& s, Json& j) { FieldTraits<M>::Write(s.*member, j); },
                      [member](S& d, const S& s, CloneMap& m) { FieldTraits<M>::Copy(d.*member, s.*member, m); }});
    return *this;
  }
  std::vector<StructField<S>> fields;
};
template <class S> const std::vector<StructField<S>>& StructFields() {
  // Describe runs once per struct type, at first use, and later calls share the same table. It
  // should therefore depend on nothing that changes while the program runs.
  static const std::vector<StructField<S>> f = [] { StructBuilder<S> b; S::Describe(b); return b.fields; }();
  return f;
}
template <DescribedStruct S> struct FieldTraits<S> {
  static const char* Kind() { return "record"; }
  // Goes by the keys in the JSON: fields it does not mention keep their current values, and an
  // unknown key is reported without stopping the others.
  static void Read(S& v, const Json& j, LoadContext& c) {
    if (!j.is_object()) { c.Error("expected record, got " + JsonTypeName(j)); return; }
    const auto& fs = StructFields<S>();
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Opened before the name is looked up, so the error for an unknown field also points at its
      // key.
      LoadContext::Scope sc(c, it.key());
      bool found = false;
      for (auto& f : fs)
        if (f.name == it.key()) { f.read(v, it.value(), c); found = true; break; }
      if (!found) c.Error("unknown field '" + it.key() + "'");
    }
  }
  static void Write(const S& v, Json& j) {
    j = Json::object();
    // j[f.name] creates the entry and the field writes straight into it.
    for (auto& f : StructFields<S>()) f.write(v, j[f.name]);
  }
  static void Copy(S& d, const S& s, CloneMap& m) {
    for (auto& f : StructFields<S>()) f.copy(d, s, m);
  }
};

// An action's argument from its text: "true"/"1" for flags, numbers as
// written (a bad or empty text reads as 0).
bool ParseActionBool(const std::string& s);
double ParseActionNumber(const std::string& s);
// A whole number, or `fallback` for a bad or empty text (where 0 would name
// a real thing, such as cage 0).
int ParseActionInt(const std::string& s, int fallback);
// Whole numbers and enums go through a double, so a fraction is cut off: "2.7" becomes 2 for an
// int. An enum is given by its number here, as names are not looked up.
template <class A> A ActionArgument(const std::string& s) {
  if constexpr (std::is_same_v<A, bool>) return ParseActionBool(s);
  else if constexpr (std::is_enum_v<A>) return (A)(int)ParseActionNumber(s);
  else if constexpr (std::is_arithmetic_v<A>) return (A)ParseActionNumber(s);
  else return A(s);
}

// Event fields: their scene calls are a list of records.
template <class... A> struct FieldTraits<Event<A...>> {
  static const char* Kind() { return "list of record"; }
  // Replaces the scene calls only; listeners added in code stay.
  static void Read(Event<A...>& v, const Json& j, LoadContext& c) { FieldTraits<std::vector<PersistentCall>>::Read(v.calls, j, c); }
  static void Write(const Event<A...>& v, Json& j) { FieldTraits<std::vector<PersistentCall>>::Write(v.calls, j); }
  // Listeners added in code are not copied, and the destination keeps its own.
  static void Copy(Event<A...>& d, const Event<A...>& s, CloneMap& m) {
    FieldTraits<std::vector<PersistentCall>>::Copy(d.calls, s.calls, m);
  }
};

template <class T> class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class M, class C> TypeBuilder& Field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    static_assert(!RawObjectPointer<M>::value,
                  "hold object and component references in fields as Ref<T>: a raw pointer outlives its target");
    FieldInfo f;
    f.name = name;
    f.kind = FieldTraits<M>::Kind();
    f.read = [member](Component* c, const Json& j, LoadContext& ctx) { FieldTraits<M>::Read(static_cast<T*>(c)->*member, j, ctx); };
    f.write = [member](const Component* c, Json& j) { FieldTraits<M>::Write(static_cast<const T*>(c)->*member, j); };
    f.copy = [member](Component* d, const Component* s, CloneMap& m) {
      FieldTraits<M>::Copy(static_cast<T*>(d)->*member, static_cast<const T*>(s)->*member, m);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // A field read and written through accessors (for values kept elsewhere).
  template <class V> TypeBuilder& Property(const char* name, std::function<V(const T&)> get, std::function<void(T&, const V&)> set) {
    static_assert(!RawObjectPointer<V>::value, "hold object and component references in fields as Ref<T>");
    FieldInfo f;
    f.name = name;
    f.kind = FieldTraits<V>::Kind();
    f.read = [set](Component* c, const Json& j, LoadContext& ctx) {
      V v{};
      size_t before = ctx.errors ? ctx.errors->size() : 0;
      FieldTraits<V>::Read(v, j, ctx);
      if (!ctx.errors || ctx.errors->size() == before) set(*static_cast<T*>(c), v);
    };
    f.write = [get](const Component* c, Json& j) { FieldTraits<V>::Write(get(*static_cast<const T*>(c)), j); };
    f.copy = [get, set](Component* d, const Component* s, CloneMap&) { set(*static_cast<T*>(d), get(*static_cast<const T*>(s))); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  template <class C> TypeBuilder& Action(const char* name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    info_.actions.push_back({name, false, [fn](Component* c, const std::string&) { (static_cast<T*>(c)->*fn)(); }});
    return *this;
  }
  // An action with one argument (bool, a whole number, a number or a text),
  // read from the text a scene call gives.
  template <class C, class V> TypeBuilder& Action(const char* name, void (C::*fn)(V)) {
    static_assert(std::is_base_of_v<C, T>);
    using A = std::remove_cvref_t<V>;
    info_.actions.push_back({name, true, [fn](Component* c, const std::string& arg) {
                               (static_cast<T*>(c)->*fn)(ActionArgument<A>(arg));
                             }});
    return *this;
  }
  TypeBuilder& Action(const char* name, std::function<void(T&)> fn) {
    info_.actions.push_back({name, false, [fn](Component* c, const std::string&) { fn(*static_cast<T*>(c)); }});
    return *this;
  }
  TypeBuilder& Action(const char* name, std::function<void(T&, const std::string&)> fn) {
    info_.actions.push_back({name, true, [fn](Component* c, const std::string& arg) { fn(*static_cast<T*>(c), arg); }});
    return *this;
  }
  TypeBuilder& Alias(const char* oldName) { info_.aliases.emplace_back(oldName); return *this; }
  // An object, by path from the scene root, that this type looks up at run
  // time and cannot do without: --validate reports a scene that places the
  // type (directly or inside a prefab) but lacks the object.
  TypeBuilder& Needs(const char* scenePath) { info_.needs.emplace_back(scenePath); return *this; }
  // The colours animation clips may drive on this type (see TypeInfo::writeColor).
  TypeBuilder& Colors(std::function<void(T&, const std::string&, const Color&)> write,
                      std::function<bool(T&, const std::string&, Color*)> read) {
    info_.writeColor = [write](Component* c, const std::string& n, const Color& v) { write(*static_cast<T*>(c), n, v); };
    info_.readColor = [read](Component* c, const std::string& n, Color* out) { return read(*static_cast<T*>(c), n, out); };
    return *this;
  }
  // Keeps the field just declared inside [lo, hi] (each component of a
  // vector): a scene asking for a 1e30 field of view gets 179, with a line.
  TypeBuilder& Range(float lo, float hi) {
    FieldInfo& f = info_.fields.back();
    auto inner = std::move(f.read);
    f.read = [inner = std::move(inner), lo, hi](Component* c, const Json& j, LoadContext& ctx) {
      Json v = j;
      ctx.ClampNumbers(v, lo, hi);
      inner(c, v, ctx);
    };
    return *this;
  }

 private:
  TypeInfo& info_;
};

// The hooks a behaviour class overrides, from the types of its member
// functions: a hook the class inherits untouched still has Behaviour's type.
template <class T> constexpr uint32_t OverriddenHooks() {
  if constexpr (!std::is_base_of_v<Behaviour, T>) {
    return 0;
  } else {
    // If Bear overrides Update, &Bear::Update is a void (Bear::*)() and sets its bit. An override
    // in a class between Behaviour and T counts as well, since the type then names that class. The
    // hooks must be accessible and not overloaded in T, or taking their address does not compile.
    uint32_t h = 0;
#define BT_HOOK_BIT(fn, bit, sig) \
  if constexpr (!std::is_same_v<decltype(&T::fn), sig>) h |= bit;
    BT_HOOK_BIT(Start, kHookStart, void (Behaviour::*)())
    BT_HOOK_BIT(FixedUpdate, kHookFixedUpdate, void (Behaviour::*)())
    BT_HOOK_BIT(Update, kHookUpdate, void (Behaviour::*)())
    BT_HOOK_BIT(LateUpdate, kHookLateUpdate, void (Behaviour::*)())
    BT_HOOK_BIT(OnBeforeRender, kHookBeforeRender, void (Behaviour::*)())
    BT_HOOK_BIT(OnTriggerEnter, kHookTriggerEnter, void (Behaviour::*)(Collider*))
    BT_HOOK_BIT(OnTriggerStay, kHookTriggerStay, void (Behaviour::*)(Collider*))
    BT_HOOK_BIT(OnTriggerExit, kHookTriggerExit, void (Behaviour::*)(Collider*))
    BT_HOOK_BIT(OnCollisionEnter, kHookCollisionEnter, void (Behaviour::*)(const Collision&))
    BT_HOOK_BIT(OnCollisionStay, kHookCollisionStay, void (Behaviour::*)(const Collision&))
    BT_HOOK_BIT(OnCollisionExit, kHookCollisionExit, void (Behaviour::*)(const Collision&))
#undef BT_HOOK_BIT
    return h;
  }
}

template <class T> const TypeInfo* MakeTypeInfo(const char* name, const TypeInfo* base, void (*describe)(TypeBuilder<T>&)) {
  // Not freed here: the registry and the caller both receive this pointer.
  auto* info = new TypeInfo();
  info->name = name;
  info->base = base == info ? nullptr : base;
  info->hooks = OverriddenHooks<T>();
  // An abstract type, or one without a default constructor, gets no create function but is still
  // registered with its fields and actions.
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    info->create = [] { return std::unique_ptr<Component>(new T()); };
  }
  TypeBuilder<T> b(*info);
  // Runs before Register, so the registry receives a table that is already filled.
  describe(b);
  TypeRegistry::Register(info);
  return info;
}

}  // namespace bt

// BT_ENUM_NAMES(Light::LightType, Spot, Directional, Point): the names scene
// data uses for an enum's values (up to 16).
#define BT_ENUM_PAIR(E, v) {E::v, #v},
// Each BT_FE_n applies m to its first name and hands the rest to the next lower one, ending here.
// With three names, BT_FE_3 gives m(E, Spot) m(E, Directional) m(E, Point).
#define BT_FE_1(m, E, x) m(E, x)
#define BT_FE_2(m, E, x, ...) m(E, x) BT_FE_1(m, E, __VA_ARGS__)
#define BT_FE_3(m, E, x, ...) m(E, x) BT_FE_2(m, E, __VA_ARGS__)
#define BT_FE_4(m, E, x, ...) m(E, x) BT_FE_3(m, E, __VA_ARGS__)
#define BT_FE_5(m, E, x, ...) m(E, x) BT_FE_4(m, E, __VA_ARGS__)
#define BT_FE_6(m, E, x, ...) m(E, x) BT_FE_5(m, E, __VA_ARGS__)
#define BT_FE_7(m, E, x, ...) m(E, x) BT_FE_6(m, E, __VA_ARGS__)
#define BT_FE_8(m, E, x, ...) m(E, x) BT_FE_7(m, E, __VA_ARGS__)
#define BT_FE_9(m, E, x, ...) m(E, x) BT_FE_8(m, E, __VA_ARGS__)
#define BT_FE_10(m, E, x, ...) m(E, x) BT_FE_9(m, E, __VA_ARGS__)
#define BT_FE_11(m, E, x, ...) m(E, x) BT_FE_10(m, E, __VA_ARGS__)
#define BT_FE_12(m, E, x, ...) m(E, x) BT_FE_11(m, E, __VA_ARGS__)
#define BT_FE_13(m, E, x, ...) m(E, x) BT_FE_12(m, E, __VA_ARGS__)
#define BT_FE_14(m, E, x, ...) m(E, x) BT_FE_13(m, E, __VA_ARGS__)
#define BT_FE_15(m, E, x, ...) m(E, x) BT_FE_14(m, E, __VA_ARGS__)
#define BT_FE_16(m, E, x, ...) m(E, x) BT_FE_15(m, E, __VA_ARGS__)
// Always yields its 17th argument. The names in front push the list of BT_FE macros to the right:
// with 3 names the 17th is BT_FE_3, with 16 it is BT_FE_16. With 17 names it would be a name,
// which does not compile.
#define BT_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, NAME, ...) NAME
#define BT_FOR_EACH(m, E, ...)                                                                                     \
  BT_FE_PICK(__VA_ARGS__, BT_FE_16, BT_FE_15, BT_FE_14, BT_FE_13, BT_FE_12, BT_FE_11, BT_FE_10, BT_FE_9, BT_FE_8, \
             BT_FE_7, BT_FE_6, BT_FE_5, BT_FE_4, BT_FE_3, BT_FE_2, BT_FE_1)(m, E, __VA_ARGS__)
// The texts are made from the enumerators themselves, so renaming one also changes the name that
// scene data must use.
#define BT_ENUM_NAMES(E, ...)                                                              \
  template <> struct EnumNames<E> {                                                        \
    static constexpr std::pair<E, const char*> values[] = {BT_FOR_EACH(BT_ENUM_PAIR, E, __VA_ARGS__)}; \
    static constexpr bool known = true;                                                    \
  }
