#pragma once
// Seeded damage for the robustness tests: byte edits of any file, and edits
// of JSON documents at random places (wrong kinds of values, deleted keys,
// huge numbers, deep nesting, strings from a list of likely names). The same
// seed always gives the same damage, so a failing case can be replayed.
//
// Environment:
//   BRAMBLETON_FUZZ_SCALE=N   N times as many cases (longer local runs)
//   BRAMBLETON_FUZZ_TRACE=1   print each case before it runs; the last input
//                             is also written to /tmp/bt_fuzz_last.txt
//   BRAMBLETON_FUZZ_ONLY=K    run only case K of each test
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <cctype>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

namespace bt::fuzz {

using Json = nlohmann::ordered_json;

// splitmix64: tiny, and the same on every platform and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? (size_t)(Next() % n) : 0; }
  bool Chance(int percent) { return (int)Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(v.size())];
  }

 private:
  uint64_t s_;
};

inline int Scale() {
  const char* s = std::getenv("BRAMBLETON_FUZZ_SCALE");
  int k = s ? std::atoi(s) : 1;
  return k < 1 ? 1 : k;
}
inline bool Tracing() { return std::getenv("BRAMBLETON_FUZZ_TRACE") != nullptr; }
inline int OnlyCase() {
  const char* s = std::getenv("BRAMBLETON_FUZZ_ONLY");
  return s ? std::atoi(s) : -1;
}
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Aborts the test program, naming the case, when one case runs far longer
// than it should: a hang is a fault like a crash.
class Watchdog {
 public:
  explicit Watchdog(double limitSeconds) : limit_(limitSeconds * (kSanitized ? 8 : 1)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_);
      while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
        if (!stop_ && active_ && age > limit_) {
          std::fprintf(stderr, "\nFUZZ HANG: %s ran over %.0f s\n", what_.c_str(), limit_);
          std::fflush(stderr);
          std::abort();
        }
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Begin(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_);
    what_ = what;
    since_ = std::chrono::steady_clock::now();
    active_ = true;
  }
  void End() {
    std::lock_guard<std::mutex> lock(m_);
    active_ = false;
  }

 private:
  double limit_;
  std::mutex m_;
  std::condition_variable wake_;
  bool stop_ = false, active_ = false;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  std::thread thread_;
};

// Runs `count` cases (times the scale); `body(index, rng)` does one. Each case
// gets its own seed, so case K is the same whether or not the others run.
inline void ForEachCase(const std::string& test, int count, uint64_t seed,
                        const std::function<void(int, Rng&, Watchdog&)>& body, double limitSeconds = 5) {
  Watchdog dog(limitSeconds);
  int total = count * Scale();
  int only = OnlyCase();
  for (int i = 0; i < total; ++i) {
    if (only >= 0 && i != only) continue;
    Rng rng(seed ^ ((uint64_t)i * 0x100000001B3ull));
    std::string what = test + " case " + std::to_string(i);
    if (Tracing()) {
      std::fprintf(stderr, "%s\n", what.c_str());
      std::fflush(stderr);
    }
    SCOPED_TRACE(what);
    dog.Begin(what);
    body(i, rng, dog);
    dog.End();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

inline void TraceInput(const std::string& bytes) {
  if (!Tracing()) return;
  std::ofstream("/tmp/bt_fuzz_last.txt", std::ios::binary) << bytes;
}

// ---------------- byte damage ----------------

inline std::vector<uint8_t> MutateBytes(std::vector<uint8_t> b, Rng& r, int maxEdits = 4) {
  static const std::vector<std::vector<uint8_t>> kTokens = {
      {0}, {0xFF}, {0x7F}, {0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, {0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF},
      {'{'}, {'}'}, {'['}, {']'}, {'"'}, {','}, {':'}, {'\\'}, {'<'}, {'>'}, {'-'}, {'.'}, {'e'},
      {'1', 'e', '9', '9', '9'}, {'n', 'u', 'l', 'l'}, {'\n'}, {0xC3, 0x28}, {0xED, 0xA0, 0x80}};
  int edits = 1 + (int)r.Below(maxEdits);
  for (int e = 0; e < edits; ++e) {
    size_t n = b.size();
    switch (r.Below(n ? 8 : 1)) {
      case 0: {  // insert a token
        const auto& t = r.Pick(kTokens);
        size_t at = r.Below(n + 1);
        b.insert(b.begin() + at, t.begin(), t.end());
        break;
      }
      case 1:  // flip a bit
        b[r.Below(n)] ^= (uint8_t)(1u << r.Below(8));
        break;
      case 2:  // random byte
        b[r.Below(n)] = (uint8_t)r.Next();
        break;
      case 3: {  // delete a range
        size_t at = r.Below(n), len = 1 + r.Below(std::min<size_t>(64, n - at));
        b.erase(b.begin() + at, b.begin() + at + len);
        break;
      }
      case 4:  // truncate
        b.resize(r.Below(n));
        break;
      case 5: {  // duplicate a range somewhere else
        size_t at = r.Below(n), len = 1 + r.Below(std::min<size_t>(256, n - at));
        std::vector<uint8_t> piece(b.begin() + at, b.begin() + at + len);
        size_t to = r.Below(n + 1);
        b.insert(b.begin() + to, piece.begin(), piece.end());
        break;
      }
      case 6: {  // overwrite a run with one value (0 or 0xFF, as in zeroed or erased sectors)
        size_t at = r.Below(n), len = 1 + r.Below(std::min<size_t>(32, n - at));
        uint8_t v = r.Chance(50) ? 0 : 0xFF;
        std::fill(b.begin() + at, b.begin() + at + len, v);
        break;
      }
      default: {  // flip a byte of a 32-bit value to make sizes and counts huge
        size_t at = r.Below(n);
        b[at] = (uint8_t)(r.Chance(50) ? 0xFF : 0x7F);
        break;
      }
    }
  }
  return b;
}

inline std::string MutateBytes(const std::string& s, Rng& r, int maxEdits = 4) {
  auto v = MutateBytes(std::vector<uint8_t>(s.begin(), s.end()), r, maxEdits);
  return std::string(v.begin(), v.end());
}

// ---------------- JSON damage ----------------

inline Json DeepNest(int depth, bool objects) {
  // Built as text: the parser is iterative, and building a deep value by
  // hand would only test this helper.
  std::string t;
  for (int i = 0; i < depth; ++i) t += objects ? "{\"a\":" : "[";
  t += "1";
  for (int i = 0; i < depth; ++i) t += objects ? "}" : "]";
  return Json::parse(t);
}

// A value of an unexpected kind or size.
inline Json WeirdValue(Rng& r, const std::vector<std::string>& names) {
  switch (r.Below(34)) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return false;
    case 3: return 0;
    case 4: return -1;
    case 5: return 1;
    case 6: return 0.5;
    case 7: return -1e9;
    case 8: return 1e300;
    case 9: return -1e300;
    case 10: return 3.5e38;
    case 11: return 1e39;
    case 12: return 2147483648ll;
    case 13: return -2147483649ll;
    case 14: return (int64_t)9223372036854775807ll;
    case 15: return (uint64_t)18446744073709551615ull;
    case 16: return 1e-45;
    case 17: return "NaN";
    case 18: return "-Infinity";
    case 19: return "";
    case 20: return std::string(20000, 'x');
    case 21: return "#zzzzzz";
    case 22: return "../../../../etc/passwd";
    case 23: return Json::array();
    case 24: return Json::object();
    case 25: return Json::array({1, 2});
    case 26: return Json::array({1, 2, 3, 4, 5});
    case 27: return Json::array({nullptr, "x", true});
    // Deep, but within what the helpers' own recursive dump takes under ASan.
    case 28: return DeepNest(r.Chance(50) ? 300 : (kSanitized ? 1500 : 20000), r.Chance(50));
    case 29: return Json::array({1e300, -1e300, 1e39});
    case 30: return Json(std::vector<int>(5000, 0));
    case 31: return "/";
    case 32: return ".";
    default: return names.empty() ? Json("x") : Json(r.Pick(names));
  }
}

// Values of the document, as pointers into it (the root first). Iterative,
// and not into deep nests, so edits never pile nesting on nesting.
inline void CollectNodes(Json& root, std::vector<Json*>& out) {
  std::vector<std::pair<Json*, int>> todo = {{&root, 0}};
  while (!todo.empty()) {
    auto [j, depth] = todo.back();
    todo.pop_back();
    out.push_back(j);
    if (depth >= 64) continue;
    if (j->is_object())
      for (auto& [k, v] : j->items()) todo.emplace_back(&v, depth + 1);
    else if (j->is_array())
      for (auto& v : *j) todo.emplace_back(&v, depth + 1);
  }
}

// One to `maxEdits` edits at random places; `names` are strings likely to
// mean something to the reader (type names, field names, asset names, paths).
inline Json MutateJson(Json doc, Rng& r, const std::vector<std::string>& names, int maxEdits = 3) {
  int edits = 1 + (int)r.Below(maxEdits);
  for (int e = 0; e < edits; ++e) {
    std::vector<Json*> nodes;
    CollectNodes(doc, nodes);
    // Prefer leaves and small containers: that is where readers look at kinds.
    Json* n = nodes[r.Below(nodes.size())];
    switch (r.Below(10)) {
      case 0:
      case 1:
      case 2:  // a value of another kind
        if (n != &doc) *n = WeirdValue(r, names);
        break;
      case 3:  // delete a member or an item
        if (n->is_object() && !n->empty()) {
          auto it = n->begin();
          std::advance(it, r.Below(n->size()));
          n->erase(it.key());
        } else if (n->is_array() && !n->empty()) {
          n->erase(n->begin() + (long)r.Below(n->size()));
        }
        break;
      case 4:  // a number nudged far away
        if (n->is_number()) {
          static const double kScale[] = {-1, 0, 1e6, 1e-6, 1e30, -1e30, 1e40, 0.5};
          *n = n->get<double>() * kScale[r.Below(8)];
        } else if (n->is_string()) {
          *n = names.empty() ? Json("") : Json(r.Pick(names));
        }
        break;
      case 5:  // duplicate an item of a list (two components of a kind, two objects)
        if (n->is_array() && !n->empty()) {
          Json copy = (*n)[r.Below(n->size())];
          n->push_back(std::move(copy));
        }
        break;
      case 6:  // an unknown or a known key added with an odd value
        if (n->is_object()) {
          std::string key = !names.empty() && r.Chance(60) ? r.Pick(names) : "zz_unknown";
          (*n)[key] = WeirdValue(r, names);
        }
        break;
      case 7: {  // a piece of the document copied elsewhere (objects into lists of components, ...)
        Json* from = nodes[r.Below(nodes.size())];
        if (n != &doc && from != n && from != &doc) {
          Json copy = *from;
          *n = std::move(copy);
        }
        break;
      }
      case 8:  // a string replaced by a likely name
        if (n->is_string() && !names.empty()) *n = r.Pick(names);
        else if (n->is_array()) n->push_back(WeirdValue(r, names));
        break;
      default:  // rename a member to another likely key
        if (n->is_object() && !n->empty() && !names.empty()) {
          auto it = n->begin();
          std::advance(it, r.Below(n->size()));
          std::string old = it.key();
          Json v = *it;
          n->erase(old);
          (*n)[r.Pick(names)] = std::move(v);
        }
        break;
    }
  }
  return doc;
}

// Damage for a JSON file: mostly edits of its structure (which reach the
// readers' checks), sometimes bytes of its text (which reach the parser).
inline std::string DamageJsonText(const std::string& text, const Json& doc, Rng& r,
                                  const std::vector<std::string>& names) {
  if (r.Chance(25)) return MutateBytes(text, r);
  std::string compact = MutateJson(doc, r, names).dump();
  // Indented text of a deeply nested value grows with the square of the depth.
  bool deep = compact.find(std::string(40, '[')) != std::string::npos ||
              compact.find("{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":") != std::string::npos;
  if (deep || r.Chance(50)) return compact;
  return Json::parse(compact).dump(1);
}

// Strings worth trying in any JSON reader: every string and key of the seeds.
inline void CollectStrings(const Json& j, std::vector<std::string>& out) {
  if (j.is_string()) out.push_back(j.get<std::string>());
  if (j.is_object())
    for (auto& [k, v] : j.items()) {
      out.push_back(k);
      CollectStrings(v, out);
    }
  if (j.is_array())
    for (auto& v : j) CollectStrings(v, out);
}
inline void Dedupe(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An error "names the file and place" when it starts with the file's name
// followed by a JSON pointer, a line:column, or another ": " detail.
inline ::testing::AssertionResult NamesFileAndPlace(const std::string& error, const std::string& file) {
  if (error.rfind(file, 0) != 0)
    return ::testing::AssertionFailure() << "does not start with '" << file << "': " << error.substr(0, 300);
  // No std::regex: messages may quote long damaged values.
  std::string_view rest = std::string_view(error).substr(file.size());
  bool ok = false;
  if (rest.rfind(": /", 0) == 0) {
    ok = rest.find(": ", 3) != std::string_view::npos;  // ": /pointer: message"
  } else if (rest.size() > 1 && rest[0] == ':' && std::isdigit((unsigned char)rest[1])) {
    size_t i = 1;
    while (i < rest.size() && std::isdigit((unsigned char)rest[i])) ++i;
    ok = i < rest.size() && rest[i] == ':';  // ":line:col: message"
  } else if (rest.rfind(": ", 0) == 0) {
    ok = rest.size() > 2;  // ": what" (a place such as "event 3" in the message)
  }
  if (!ok) return ::testing::AssertionFailure() << "no place after the file name: " << error.substr(0, 300);
  return ::testing::AssertionSuccess();
}

}  // namespace bt::fuzz
