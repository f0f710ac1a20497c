#pragma once
// JSON for plain records: a struct lists its public fields once, in
// declaration order, and gets a compact JSON form with the members in that
// order (the format of the save record).
//
//   struct SaveGame { bool emptySave = true; std::vector<bool> savedBears; int coins = 0; };
//   BT_RECORD(SaveGame, emptySave, savedBears, coins)   // after the struct, same namespace
//
//   std::string text = bt::ToJson(game);                 // {"emptySave":true,"savedBears":[],"coins":0}
//   std::string error;
//   if (!bt::FromJson(text, game, &error)) ...           // game untouched on error
//
// Inside a struct, BT_RECORD_FIELDS(SaveGame, emptySave, ...) does the same.
//
// Members: bool, integers (int, long, ...; enums as their number), float,
// double, std::string, std::vector of any of these (vector<bool> too), nested
// records and vectors of records. Floats are written the shortest way that
// reads back to the same float (0.1f -> 0.1); NaN and infinities, which JSON
// cannot hold, are written as null and read back as NaN.
//
// Reading accepts any JSON white space; members missing from the text keep
// the value they had in the record (pass a new record to get the defaults)
// and unknown members are ignored. Malformed text, a member given twice,
// nesting deeper than 512 levels or a value of the wrong type fails with a
// message naming the line and column or the member path ("at
// saveA.savedBears[3]: expected a bool, found a string"), and the record is
// left as it was.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bt {
namespace rec {

enum class Kind : uint8_t { Bool, Integer, Float, Double, String, Array, BoolArray, Record };

struct TypeDesc;
using TypeFn = const TypeDesc& (*)();

struct FieldDesc {
  const char* name;
  TypeFn type;
  void* (*get)(void* record);
  const void* (*cget)(const void* record);
};

// How the serializer sees one C++ type. Only the parts for its kind are set.
struct TypeDesc {
  Kind kind;
  const char* name;
  // Integer
  int64_t (*getInt)(const void*) = nullptr;
  void (*setInt)(void*, int64_t) = nullptr;
  int64_t minInt = 0, maxInt = 0;
  // Array and BoolArray
  TypeFn elem = nullptr;
  size_t (*size)(const void*) = nullptr;
  void (*reset)(void*, size_t) = nullptr;  // n new elements, old ones dropped
  void* (*at)(void*, size_t) = nullptr;
  const void* (*cat)(const void*, size_t) = nullptr;
  bool (*getBool)(const void*, size_t) = nullptr;
  void (*setBool)(void*, size_t, bool) = nullptr;
  // Record
  const FieldDesc* fields = nullptr;
  size_t fieldCount = 0;
};

const TypeDesc& BoolType();
const TypeDesc& FloatType();
const TypeDesc& DoubleType();
const TypeDesc& StringType();

std::string ToJson(const TypeDesc& type, const void* value);
bool FromJson(std::string_view text, const TypeDesc& type, void* value, std::string* error);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
concept DeclaredOutside = requires { { BtRecordDesc(static_cast<const T*>(nullptr)) } -> std::same_as<const TypeDesc&>; };
template <class T>
concept DeclaredInside = requires { { T::BtRecordDesc() } -> std::same_as<const TypeDesc&>; };

template <class T>
const TypeDesc& TypeOf();

template <class T, bool = std::is_enum_v<T>>
struct NumberOf {
  using type = T;
};
template <class T>
struct NumberOf<T, true> {
  using type = std::underlying_type_t<T>;
};

template <class T>
const TypeDesc& IntegerType() {
  using L = std::numeric_limits<typename NumberOf<T>::type>;
  static_assert(L::max() <= (unsigned long long)std::numeric_limits<int64_t>::max() || L::is_signed,
                "64-bit unsigned members are not supported");
  static const TypeDesc d = [] {
    TypeDesc t{Kind::Integer, std::is_enum_v<T> ? "enum" : "integer"};
    t.getInt = [](const void* p) { return (int64_t) * static_cast<const T*>(p); };
    t.setInt = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
    t.minInt = (int64_t)L::min();
    t.maxInt = (int64_t)L::max();
    return t;
  }();
  return d;
}

template <class V>
const TypeDesc& VectorType() {
  using E = typename V::value_type;
  static const TypeDesc d = [] {
    TypeDesc t{std::is_same_v<E, bool> ? Kind::BoolArray : Kind::Array, "list"};
    t.size = [](const void* p) { return static_cast<const V*>(p)->size(); };
    t.reset = [](void* p, size_t n) {
      auto* v = static_cast<V*>(p);
      v->clear();
      v->resize(n);
    };
    if constexpr (std::is_same_v<E, bool>) {
      t.getBool = [](const void* p, size_t i) { return (bool)(*static_cast<const V*>(p))[i]; };
      t.setBool = [](void* p, size_t i, bool b) { (*static_cast<V*>(p))[i] = b; };
    } else {
      t.elem = &TypeOf<E>;
      t.at = [](void* p, size_t i) -> void* { return &(*static_cast<V*>(p))[i]; };
      t.cat = [](const void* p, size_t i) -> const void* { return &(*static_cast<const V*>(p))[i]; };
    }
    return t;
  }();
  return d;
}

template <class T>
const TypeDesc& TypeOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) return BoolType();
  else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) return IntegerType<U>();
  else if constexpr (std::is_same_v<U, float>) return FloatType();
  else if constexpr (std::is_same_v<U, double>) return DoubleType();
  else if constexpr (std::is_same_v<U, std::string>) return StringType();
  else if constexpr (IsVector<U>::value) return VectorType<U>();
  else if constexpr (DeclaredInside<U>) return U::BtRecordDesc();
  else if constexpr (DeclaredOutside<U>) return BtRecordDesc(static_cast<const U*>(nullptr));
  else static_assert(sizeof(U) == 0, "not a record member type: declare the struct with BT_RECORD");
}

template <class>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Member = M;
};

template <auto P>
FieldDesc MakeField(const char* name) {
  using C = typename MemberOf<decltype(P)>::Class;
  using M = typename MemberOf<decltype(P)>::Member;
  return FieldDesc{name, &TypeOf<M>, [](void* r) -> void* { return &(static_cast<C*>(r)->*P); },
                   [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*P); }};
}

inline TypeDesc MakeRecordDesc(const char* name, const FieldDesc* fields, size_t count) {
  TypeDesc t{Kind::Record, name};
  t.fields = fields;
  t.fieldCount = count;
  return t;
}

}  // namespace rec

// The record's JSON text: compact, members in declaration order.
template <class T>
std::string ToJson(const T& value) {
  return rec::ToJson(rec::TypeOf<T>(), &value);
}

// Reads `text` into `value`; on failure returns false, sets `error` and
// leaves `value` unchanged.
template <class T>
bool FromJson(std::string_view text, T& value, std::string* error = nullptr) {
  T copy = value;
  if (!rec::FromJson(text, rec::TypeOf<T>(), &copy, error)) return false;
  value = std::move(copy);
  return true;
}

}  // namespace bt

// One FieldDesc per member name, by recursive expansion (C++20 __VA_OPT__).
#define BT_REC_PARENS ()
#define BT_REC_EXPAND(...) BT_REC_EXPAND4(BT_REC_EXPAND4(BT_REC_EXPAND4(BT_REC_EXPAND4(__VA_ARGS__))))
#define BT_REC_EXPAND4(...) BT_REC_EXPAND3(BT_REC_EXPAND3(BT_REC_EXPAND3(BT_REC_EXPAND3(__VA_ARGS__))))
#define BT_REC_EXPAND3(...) BT_REC_EXPAND2(BT_REC_EXPAND2(BT_REC_EXPAND2(BT_REC_EXPAND2(__VA_ARGS__))))
#define BT_REC_EXPAND2(...) BT_REC_EXPAND1(BT_REC_EXPAND1(BT_REC_EXPAND1(BT_REC_EXPAND1(__VA_ARGS__))))
#define BT_REC_EXPAND1(...) __VA_ARGS__
#define BT_REC_FOR_EACH(T, ...) __VA_OPT__(BT_REC_EXPAND(BT_REC_FOR_EACH_STEP(T, __VA_ARGS__)))
#define BT_REC_FOR_EACH_STEP(T, m, ...) \
  ::bt::rec::MakeField<&T::m>(#m), __VA_OPT__(BT_REC_FOR_EACH_AGAIN BT_REC_PARENS(T, __VA_ARGS__))
#define BT_REC_FOR_EACH_AGAIN() BT_REC_FOR_EACH_STEP

#define BT_REC_DESC_BODY(Type, ...)                                                               \
  static const ::bt::rec::FieldDesc fields[] = {BT_REC_FOR_EACH(Type, __VA_ARGS__)};              \
  static const ::bt::rec::TypeDesc desc =                                                         \
      ::bt::rec::MakeRecordDesc(#Type, fields, sizeof(fields) / sizeof(fields[0]));               \
  return desc;

// After the struct, in its namespace.
#define BT_RECORD(Type, ...) \
  [[maybe_unused]] inline const ::bt::rec::TypeDesc& BtRecordDesc(const Type*) { BT_REC_DESC_BODY(Type, __VA_ARGS__) }

// Inside the struct.
#define BT_RECORD_FIELDS(Type, ...) \
  static const ::bt::rec::TypeDesc& BtRecordDesc() { BT_REC_DESC_BODY(Type, __VA_ARGS__) }
