#include "engine/io/Settings.h"

#include "engine/core/JsonStrict.h"
#include "engine/core/Log.h"
#include "engine/io/FloatText.h"
#include "engine/io/Paths.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <vector>
#include <functional>
#include <map>
#include <mutex>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace bt {
namespace {

using Value = std::variant<int, float, std::string>;

// The file is plain JSON that a player can read. The checksum covers the
// exact bytes of "values", so a file that was cut short or altered on disk is
// caught even where the damaged part still parses.
//   {"format":"brambleton-settings","version":1,"checksum":"<16 hex>","values":{...}}
constexpr std::string_view kPrefix = "{\"format\":\"brambleton-settings\",\"version\":1,\"checksum\":\"";
// Decode compares both header pieces byte for byte. Adding even a space to either one makes it
// refuse files written before the change.
constexpr std::string_view kMiddle = "\",\"values\":";

struct Store {
  std::mutex mutex;
  std::map<std::string, Value> values;
  std::string path;         // empty: <data dir>/settings.json
  bool memoryOnly = false;  // ResetForTests(): no file at all
  bool loaded = false;
  bool mainGood = false;    // the file on disk is known complete (so it may become the backup)
  bool dirty = false;
  bool locked = false;          // the file could not be read: never write it
  bool lockReported = false;
  bool saveFailReported = false;  // one line per run of failed saves, not one per save
  bool readOnly = false;        // OpenReadOnly(): no lock, no copies, no writes
  int lockFd = -1;              // the open lock file while this process holds it
  std::string lockPath;
  bool heldElsewhere = false;   // another process holds the lock: never write
  // The main file as this process last read or wrote it, to notice a change
  // made by someone else before replacing it.
  bool knownExists = false;
  uint64_t knownHash = 0;
  size_t knownSize = 0;
  Settings::Source source = Settings::Source::None;
  std::map<std::string, std::function<bool(const std::string&, std::string*)>> checks;  // wiring: kept by resets
};

// A function-local static is built on first use, so other static objects may call Settings during
// their own construction.
Store& S() {
  static Store s;
  return s;
}

// FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64. It detects accidental
// damage and is no protection against deliberate edits.
uint64_t Fnv1a64(std::string_view data) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Fills the string from the last digit back, so 0x1f gives "000000000000001f". The leading zeros
// matter: Decode cuts exactly 16 characters out of the header.
std::string Hex16(uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[(size_t)i] = digits[v & 15];
  return s;
}

void AppendJsonString(std::string& out, const std::string& s) {
  // Invalid UTF-8 is replaced rather than written raw, which would make the
  // whole file unreadable.
  out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendFloat(std::string& out, float f) {
  if (std::isnan(f)) {
    out += "\"nan\"";
  } else if (std::isinf(f)) {
    out += f > 0 ? "\"inf\"" : "\"-inf\"";
  } else if (f == 0 && std::signbit(f)) {
    out += "-0.0";  // "-0" would read back as the integer 0
  } else {
    char buf[32];
    out.append(buf, io_detail::ShortestText(buf, buf + sizeof buf, f));
  }
}

// The map is sorted by key, so equal contents give identical bytes. An int 3 under "volume" makes
// the body {"volume":{"i":3}}. The body is finished first because its checksum goes in front of
// it.
std::string Encode(const std::map<std::string, Value>& values) {
  std::string body;
  body.reserve(64 + values.size() * 32);
  body.push_back('{');
  bool first = true;
  for (const auto& [key, value] : values) {
    if (!first) body.push_back(',');
    first = false;
    AppendJsonString(body, key);
    body += ":{";
    if (auto* i = std::get_if<int>(&value)) {
      body += "\"i\":";
      body += std::to_string(*i);
    } else if (auto* f = std::get_if<float>(&value)) {
      body += "\"f\":";
      AppendFloat(body, *f);
    } else {
      body += "\"s\":";
      AppendJsonString(body, std::get<std::string>(value));
    }
    body.push_back('}');
  }
  body.push_back('}');
  std::string file;
  file.reserve(body.size() + kPrefix.size() + kMiddle.size() + 20);
  file += kPrefix;
  file += Hex16(Fnv1a64(body));
  file += kMiddle;
  file += body;
  file += "}\n";
  return file;
}

// A store file larger than this is not one the game wrote (a full save is a
// few kilobytes); it is refused unread rather than read into memory.
constexpr size_t kMaxFileBytes = size_t(16) << 20;

// Parses a whole file; on failure `why` says what is wrong with it.
bool Decode(const std::string& text, std::map<std::string, Value>& out, std::string& why,
            const std::map<std::string, std::function<bool(const std::string&, std::string*)>>& checks) {
  std::string_view t = text;
  if (t.substr(0, kPrefix.size()) != kPrefix) {
    why = t.empty() ? "the file is empty" : "unknown header";
    return false;
  }
  t.remove_prefix(kPrefix.size());
  if (t.size() < 16 + kMiddle.size() || t.substr(16, kMiddle.size()) != kMiddle) {
    why = "truncated header";
    return false;
  }
  std::string_view sum = t.substr(0, 16);
  t.remove_prefix(16 + kMiddle.size());
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  if (t.empty() || t.back() != '}') {
    why = "the file is cut short";
    return false;
  }
  t.remove_suffix(1);
  if (Hex16(Fnv1a64(t)) != sum) {
    why = "checksum mismatch";
    return false;
  }
  nlohmann::json j;
  std::string parseWhy;
  if (!ParseJsonStrict(t, j, &parseWhy)) {
    why = "the values are not valid JSON (" + parseWhy + ")";
    return false;
  }
  if (!j.is_object()) {
    why = "the values are not a JSON object";
    return false;
  }
  std::map<std::string, Value> values;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    if (!v.is_object() || v.size() != 1) {
      why = Cat("bad entry \"", it.key(), "\"");
      return false;
    }
    auto e = v.begin();
    const std::string& type = e.key();
    const auto& x = e.value();
    if (type == "i" && x.is_number_integer() && x.get<int64_t>() >= INT_MIN && x.get<int64_t>() <= INT_MAX) {
      values[it.key()] = (int)x.get<int64_t>();
    } else if (type == "f" && x.is_number()) {
      values[it.key()] = io_detail::FloatFromParsedDouble(x.get<double>());
    } else if (type == "f" && x.is_string() && (x == "nan" || x == "inf" || x == "-inf")) {
      float f = x == "nan" ? NAN : (x == "inf" ? INFINITY : -INFINITY);
      values[it.key()] = f;
    } else if (type == "s" && x.is_string()) {
      values[it.key()] = x.get<std::string>();
    } else {
      why = Cat("bad entry \"", it.key(), "\"");
      return false;
    }
  }
  // A value its owner cannot use at all makes the file as good as damaged:
  // the backup is tried instead of starting on nothing.
  for (const auto& [key, check] : checks) {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) continue;
    std::string checkWhy;
    if (!check(std::get<std::string>(it->second), &checkWhy)) {
      why = Cat("the value of \"", key, "\" cannot be used (", checkWhy, ")");
      return false;
    }
  }
  out = std::move(values);
  return true;
}

std::string PathLocked(Store& s) {
  return s.path.empty() ? Paths::DataDir(!s.readOnly) + "settings.json" : s.path;
}

// Temp files of a save that was cut off by a crash.
void RemoveStaleTemps(const std::string& path) {
  // Matches the file name, ".tmp." and exactly six more characters: "settings.json.tmp.a1b2c3"
  // goes, "settings.json.tmp.old" stays.
  std::filesystem::path p(path);
  std::string stem = p.filename().string() + ".tmp.";
  std::error_code ec;
  auto dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == stem.size() + 6 && name.compare(0, stem.size(), stem) == 0) {
      // A separate error code, because the loop stops once ec is set; one file that cannot be
      // removed must not end the sweep.
      std::error_code rm;
      std::filesystem::remove(it->path(), rm);
    }
  }
}

void KeepDamagedCopy(const std::string& path, const std::string& text) {
  std::string copy = Paths::KeepCopy(path, text, "damaged");
  if (!copy.empty()) Log::Warn("settings: kept the damaged file as ", copy);
}

void Remember(Store& s, bool exists, const std::string& text) {
  s.knownExists = exists;
  s.knownHash = exists ? Fnv1a64(text) : 0;
  s.knownSize = exists ? text.size() : 0;
}

void ReleaseLock(Store& s) {
  if (s.lockFd >= 0) ::close(s.lockFd);  // closing drops the flock
  s.lockFd = -1;
  s.lockPath.clear();
  s.heldElsewhere = false;
}

// One process at a time writes a store: an advisory lock on "<file>.lock"
// beside it, held for as long as the store is open. A second process reads
// the same progress but writes nothing, so neither replaces the other's.
void TakeLock(Store& s, const std::string& path) {
  const std::string lockPath = path + ".lock";
  if (s.lockFd >= 0 && s.lockPath == lockPath) return;
  ReleaseLock(s);
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) Paths::MakeDirs(parent.string());
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;  // a folder that cannot be written: saving fails and says so
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    s.heldElsewhere = errno == EWOULDBLOCK;
    return;
  }
  s.lockFd = fd;
  s.lockPath = lockPath;
}

Settings::Source LoadLocked(Store& s) {
  s.values.clear();
  s.dirty = false;
  s.mainGood = false;
  s.locked = false;
  s.lockReported = false;
  s.loaded = true;
  Remember(s, false, {});
  if (s.memoryOnly) return s.source = Settings::Source::None;

  const std::string path = PathLocked(s);
  const std::string backup = path + ".bak";
  if (!s.readOnly) {
    TakeLock(s, path);
    if (s.heldElsewhere)
      Log::Warn("settings: ", path, " is in use by another running copy of the game; playing on its progress, "
                "and nothing is saved by this one");
    // Temp files of a save cut off by a crash; while another process holds
    // the store they may be its save in progress.
    else RemoveStaleTemps(path);
  }
  const bool mayKeepCopies = !s.readOnly && !s.heldElsewhere;

  std::string text, why, readWhy;
  Paths::ReadStatus mainStatus = Paths::ReadFileStatus(path, text, &readWhy, kMaxFileBytes);
  if (mainStatus == Paths::ReadStatus::Unreadable) {
    // Treating this as a first start would replace the player's progress
    // with an empty store at the next save.
    s.locked = true;
    Log::Warn("settings: cannot read ", path, " (", readWhy,
              "); playing on defaults, and progress will not be kept this run");
    std::map<std::string, Value> bak;
    if (Paths::ReadFile(backup, text, kMaxFileBytes) && Decode(text, bak, why, s.checks)) s.values = std::move(bak);
    return s.source = Settings::Source::Locked;
  }
  bool haveMain = mainStatus == Paths::ReadStatus::Ok;
  Remember(s, haveMain, text);
  if (haveMain) {
    if (Decode(text, s.values, why, s.checks)) {
      s.mainGood = true;
      return s.source = Settings::Source::Main;
    }
    Log::Warn("settings: ", path, " is damaged (", why, ")");
    if (mayKeepCopies) KeepDamagedCopy(path, text);
  }
  std::string bakWhy;
  Paths::ReadStatus bakStatus = Paths::ReadFileStatus(backup, text, &readWhy, kMaxFileBytes);
  if (bakStatus == Paths::ReadStatus::Ok) {
    if (Decode(text, s.values, bakWhy, s.checks)) {
      if (haveMain) Log::Warn("settings: using the backup ", backup);
      return s.source = Settings::Source::Backup;
    }
    Log::Warn("settings: the backup ", backup, " is damaged too (", bakWhy, ")");
    // Two saves in this run would rotate it away.
    if (mayKeepCopies) KeepDamagedCopy(backup, text);
  } else if (bakStatus == Paths::ReadStatus::Unreadable) {
    s.locked = true;
    s.values.clear();
    Log::Warn("settings: cannot read ", backup, " (", readWhy,
              "); playing on defaults, and progress will not be kept this run");
    return s.source = Settings::Source::Locked;
  } else if (!haveMain) {
    return s.source = Settings::Source::Fresh;
  }
  s.values.clear();
  Log::Warn("settings: no readable settings file; starting with empty settings");
  return s.source = Settings::Source::Empty;
}

void EnsureLoaded(Store& s) {
  if (!s.loaded) LoadLocked(s);
}

// T must be one of the types in Value, matched exactly: an int stored as 3 and read as float gives
// the default, while HasKey() still says true. The result is a copy, so it stays valid after the
// lock is released.
template <class T>
T GetTyped(const std::string& key, const T& def) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  auto it = s.values.find(key);
  if (it == s.values.end()) return def;
  if (auto* v = std::get_if<T>(&it->second)) return *v;
  return def;
}

// Overwrites a value of any type. Loading has to come first, because a later load would clear the
// map and lose the new value. The store becomes dirty even when the value is unchanged.
template <class T>
void SetTyped(const std::string& key, T value) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  s.values[key] = std::move(value);
  s.dirty = true;
}

}  // namespace

int Settings::GetInt(const std::string& key, int def) { return GetTyped<int>(key, def); }
void Settings::SetInt(const std::string& key, int value) { SetTyped<int>(key, value); }
float Settings::GetFloat(const std::string& key, float def) { return GetTyped<float>(key, def); }
void Settings::SetFloat(const std::string& key, float value) { SetTyped<float>(key, value); }
std::string Settings::GetString(const std::string& key, const std::string& def) {
  return GetTyped<std::string>(key, def);
}
void Settings::SetString(const std::string& key, const std::string& value) { SetTyped<std::string>(key, value); }

bool Settings::HasKey(const std::string& key) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  return s.values.count(key) != 0;
}

// Deleting a key that is not there leaves the store's dirty flag alone.
void Settings::DeleteKey(const std::string& key) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  if (s.values.erase(key)) s.dirty = true;
}

// Loads before clearing; otherwise the next access would load the file and bring the old values
// back. The file itself keeps them until Save().
void Settings::DeleteAll() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  s.values.clear();
  s.dirty = true;
}

bool Settings::Save() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  if (s.memoryOnly) {
    s.dirty = false;
    return true;
  }
  if (s.locked || s.heldElsewhere || s.readOnly) {
    if (!s.lockReported && !s.readOnly)
      Log::Warn("settings: not saving: ", PathLocked(s),
                s.heldElsewhere ? " is in use by another running copy of the game" : " could not be read at start");
    s.lockReported = true;
    return false;
  }
  const std::string path = PathLocked(s);
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) Paths::MakeDirs(parent.string());
  // Someone else (a program that ignores the lock, a copy by hand, a file
  // sync) may have replaced the file since it was read here. Neither side's
  // progress is dropped: theirs is kept beside it, and this one's written.
  std::string current;
  Paths::ReadStatus now = Paths::ReadFileStatus(path, current, nullptr, kMaxFileBytes);
  if (now == Paths::ReadStatus::Unreadable) {
    if (!s.saveFailReported) Log::Warn("settings: not saving: ", path, " can no longer be read, so it is left as it is");
    s.saveFailReported = true;
    return false;
  }
  const bool exists = now == Paths::ReadStatus::Ok;
  bool backupIsTheirs = false;
  if (exists && (!s.knownExists || current.size() != s.knownSize || Fnv1a64(current) != s.knownHash)) {
    std::string copy = Paths::KeepCopy(path, current, "other");
    if (copy.empty()) return false;  // theirs would be lost: keep both or write nothing
    Log::Warn("settings: ", path, " was changed by another program after the game read it; that version is kept as ",
              copy, ", and the game's own progress is saved");
    backupIsTheirs = true;
  }
  const std::string data = Encode(s.values);
  std::string error;
  // Only a file known to be complete may replace the backup: after loading
  // from the backup, the damaged main file must not overwrite it (nor a file
  // someone else wrote, which is kept as its own copy).
  const bool rotate = s.mainGood && !backupIsTheirs;
  if (!Paths::WriteFileAtomic(path, data, &error, rotate ? path + ".bak" : std::string())) {
    if (!s.saveFailReported)
      Log::Warn("settings: cannot save (", error, "); progress will not be kept until ",
                parent.empty() ? std::string(".") : parent.string(), " can be written");
    s.saveFailReported = true;
    return false;
  }
  Remember(s, true, data);
  s.saveFailReported = false;
  s.mainGood = true;
  s.dirty = false;
  return true;
}

Settings::Source Settings::Load() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  return LoadLocked(s);
}

// Unsaved changes are discarded. An empty path selects the default file again.
void Settings::SetFile(const std::string& path) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  s.path = path;
  s.memoryOnly = false;
  s.loaded = false;
  s.mainGood = false;
  s.dirty = false;
  s.locked = false;
  s.saveFailReported = false;
  s.values.clear();
  s.source = Source::None;
}

std::string Settings::File() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  return s.memoryOnly ? std::string() : PathLocked(s);
}

// Does not trigger a load, so it gives None until something else has loaded the store.
Settings::Source Settings::LastLoadSource() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  return s.source;
}

bool Settings::Writable() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  return !s.locked && !s.heldElsewhere && !s.readOnly;
}

bool Settings::InUseElsewhere() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  EnsureLoaded(s);
  return s.heldElsewhere;
}

void Settings::SetReadOnly(bool readOnly) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  s.readOnly = readOnly;
  s.loaded = false;
  if (readOnly) ReleaseLock(s);
}

void Settings::SetValueCheck(const std::string& key, std::function<bool(const std::string&, std::string*)> check) {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  if (check) s.checks[key] = std::move(check);
  else s.checks.erase(key);
}

bool Settings::ReadFileString(const std::string& file, const std::string& key, std::string& value, std::string* why) {
  std::map<std::string, std::function<bool(const std::string&, std::string*)>> checks;
  {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    checks = s.checks;
  }
  std::string text, readWhy;
  if (Paths::ReadFileStatus(file, text, &readWhy, kMaxFileBytes) != Paths::ReadStatus::Ok) {
    if (why) *why = "cannot be read (" + readWhy + ")";
    return false;
  }
  std::map<std::string, Value> values;
  std::string decodeWhy;
  if (!Decode(text, values, decodeWhy, checks)) {
    if (why) *why = decodeWhy;
    return false;
  }
  auto it = values.find(key);
  if (it == values.end() || !std::holds_alternative<std::string>(it->second)) {
    if (why) *why = Cat("holds no \"", key, "\"");
    return false;
  }
  value = std::get<std::string>(it->second);
  return true;
}

bool Settings::LooksLikeStoreFile(std::string_view text) { return text.substr(0, kPrefix.size()) == kPrefix; }

bool Settings::IsDirty() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  return s.dirty;
}

void Settings::ResetForTests() {
  Store& s = S();
  std::lock_guard lock(s.mutex);
  s.values.clear();
  s.path.clear();
  s.memoryOnly = true;
  s.loaded = true;
  s.mainGood = false;
  s.dirty = false;
  s.locked = false;
  s.saveFailReported = false;
  s.readOnly = false;
  ReleaseLock(s);
  s.source = Source::None;
}

}  // namespace bt
