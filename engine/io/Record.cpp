/*
 * Converts values to compact JSON and back by walking a type description alongside an untyped
 * pointer to the value. Writing and reading both recurse on the description's kind and reach
 * members and elements through its function pointers, so the pointer must really refer to the
 * described type: nothing here can check it. Reading parses the whole text first, then fills the
 * value in place, so a mismatch halfway leaves earlier members already changed. The FromJson
 * template in Record.h keeps that from its callers by reading into a copy.
 */
#include "engine/io/Record.h"

#include "engine/core/JsonStrict.h"
#include "engine/core/Log.h"
#include "engine/io/FloatText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace bt::rec {

// Built on the first call, so descriptions made during static initialization in other source files
// can use it too.
const TypeDesc& BoolType() {
  static const TypeDesc d{Kind::Bool, "bool"};
  return d;
}
const TypeDesc& FloatType() {
  static const TypeDesc d{Kind::Float, "float"};
  return d;
}
const TypeDesc& DoubleType() {
  static const TypeDesc d{Kind::Double, "double"};
  return d;
}
const TypeDesc& StringType() {
  static const TypeDesc d{Kind::String, "string"};
  return d;
}

namespace {

using Json = nlohmann::json;

template <class F>
void AppendNumber(std::string& out, F v) {
  if (!std::isfinite(v)) {
    out += "null";
  } else if (v == 0 && std::signbit(v)) {
    out += "-0.0";  // "-0" would read back as the integer 0
  } else {
    // The end pointer bounds the text, as no terminator is written. A whole value such as 100.0
    // comes out as 100, which Reader accepts because it takes any JSON number for a float or
    // double.
    char buf[64];
    out.append(buf, io_detail::ShortestText(buf, buf + sizeof buf, v));  // shortest text that reads back exactly
  }
}

// Dumping through a Json value supplies the quotes and escapes; the false argument leaves
// non-ASCII characters as UTF-8.
void AppendString(std::string& out, const std::string& s) {
  // Invalid UTF-8 becomes U+FFFD rather than making the text unreadable.
  out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Write(const TypeDesc& t, const void* p, std::string& out) {
  switch (t.kind) {
    case Kind::Bool: out += *static_cast<const bool*>(p) ? "true" : "false"; break;
    case Kind::Integer: {
      // The longest int64_t takes 20 characters, so to_chars cannot run out of room.
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, t.getInt(p));
      out.append(buf, r.ptr);
      break;
    }
    case Kind::Float: AppendNumber(out, *static_cast<const float*>(p)); break;
    case Kind::Double: AppendNumber(out, *static_cast<const double*>(p)); break;
    case Kind::String: AppendString(out, *static_cast<const std::string*>(p)); break;
    // vector<bool> packs its elements into bits that have no address of their own, so they go
    // through getBool instead of a pointer passed to Write.
    case Kind::BoolArray: {
      out.push_back('[');
      size_t n = t.size(p);
      for (size_t i = 0; i < n; ++i) {
        if (i) out.push_back(',');
        out += t.getBool(p, i) ? "true" : "false";
      }
      out.push_back(']');
      break;
    }
    case Kind::Array: {
      out.push_back('[');
      const TypeDesc& e = t.elem();
      size_t n = t.size(p);
      for (size_t i = 0; i < n; ++i) {
        if (i) out.push_back(',');
        Write(e, t.cat(p, i), out);
      }
      out.push_back(']');
      break;
    }
    case Kind::Record: {
      out.push_back('{');
      for (size_t i = 0; i < t.fieldCount; ++i) {
        const FieldDesc& f = t.fields[i];
        if (i) out.push_back(',');
        out.push_back('"');
        out += f.name;  // C++ identifiers: nothing to escape
        out += "\":";
        Write(f.type(), f.cget(p), out);
      }
      out.push_back('}');
      break;
    }
  }
}

const char* JsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    // Also the answer for 1.0, which is stored as floating point and so is refused for an integer
    // member.
    case Json::value_t::number_float: return "a number with a fraction";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}

// The path grows on the way down and is cut back after each success. Fail must run while it still
// names the bad value; after a failure it is not restored.
struct Reader {
  std::string path;  // "saveA.savedBears[3]"
  std::string error;

  bool Fail(const char* expected, const Json& j, const char* extra = "") {
    error = Cat("at ", path.empty() ? std::string("the top level") : path, ": expected ", expected, ", found ",
                JsonKind(j), " ", QuoteJson(j), extra);
    return false;
  }

  bool Read(const TypeDesc& t, const Json& j, void* p) {
    switch (t.kind) {
      case Kind::Bool:
        if (!j.is_boolean()) return Fail("a bool", j);
        *static_cast<bool*>(p) = j.get<bool>();
        return true;
      case Kind::Integer: {
        if (!j.is_number_integer()) return Fail("an integer", j);
        bool fits;
        int64_t v = 0;
        // Compared as unsigned before the cast counts, since a value above the int64_t maximum
        // would turn negative. For a 32-bit int, 2147483648 fails here and -2147483649 fails in
        // the signed branch.
        if (j.is_number_unsigned()) {
          uint64_t u = j.get<uint64_t>();
          fits = u <= (uint64_t)t.maxInt;
          v = (int64_t)u;
        } else {
          v = j.get<int64_t>();
          fits = v >= t.minInt && v <= t.maxInt;
        }
        if (!fits) return Fail(Cat("an integer from ", t.minInt, " to ", t.maxInt).c_str(), j);
        t.setInt(p, v);
        return true;
      }
      case Kind::Float:
      case Kind::Double: {
        double v;
        if (j.is_null()) v = std::numeric_limits<double>::quiet_NaN();  // how non-finite values are written
        else if (j.is_number()) v = j.get<double>();
        else return Fail("a number", j);
        if (t.kind == Kind::Double) {
          *static_cast<double*>(p) = v;
        } else {
          if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
            return Fail("a number in the range of float", j);
          *static_cast<float*>(p) = io_detail::FloatFromParsedDouble(v);
        }
        return true;
      }
      case Kind::String:
        if (!j.is_string()) return Fail("a string", j);
        *static_cast<std::string*>(p) = j.get<std::string>();
        return true;
      case Kind::BoolArray: {
        if (!j.is_array()) return Fail("a list", j);
        t.reset(p, j.size());
        size_t base = path.size();
        for (size_t i = 0; i < j.size(); ++i) {
          if (!j[i].is_boolean()) {
            path += Cat("[", i, "]");
            return Fail("a bool", j[i]);
          }
          t.setBool(p, i, j[i].get<bool>());
        }
        path.resize(base);
        return true;
      }
      case Kind::Array: {
        if (!j.is_array()) return Fail("a list", j);
        const TypeDesc& e = t.elem();
        // Elements start out new, so a member missing from a list element gets its default, not
        // what the old element held. The list is not resized again during the loop, which keeps
        // the element pointers valid.
        t.reset(p, j.size());
        size_t base = path.size();
        for (size_t i = 0; i < j.size(); ++i) {
          path += Cat("[", i, "]");
          if (!Read(e, j[i], t.at(p, i))) return false;
          path.resize(base);
        }
        return true;
      }
      case Kind::Record: {
        if (!j.is_object()) return Fail("an object", j);
        size_t base = path.size();
        for (size_t i = 0; i < t.fieldCount; ++i) {
          const FieldDesc& f = t.fields[i];
          auto it = j.find(f.name);
          if (it == j.end()) continue;  // missing: keeps its value
          // No dot at the top level: saveA, then saveA.savedBears, then saveA.savedBears[3].
          if (base) path += '.';
          path += f.name;
          if (!Read(f.type(), *it, f.get(p))) return false;
          path.resize(base);
        }
        return true;
      }
    }
    // Reached only if the kind is none of the listed values.
    return false;
  }
};

}  // namespace

std::string ToJson(const TypeDesc& type, const void* value) {
  std::string out;
  Write(type, value, out);
  return out;
}

bool FromJson(std::string_view text, const TypeDesc& type, void* value, std::string* error) {
  Json j;
  if (!ParseJsonStrict(text, j, error)) return false;
  Reader r;
  if (!r.Read(type, j, value)) {
    // Mismatches carry the member path from Reader; for malformed text ParseJsonStrict is handed
    // the error pointer itself.
    if (error) *error = r.error;
    return false;
  }
  return true;
}

}  // namespace bt::rec
