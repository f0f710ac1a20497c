/*
 * Builds the run's key-to-text table from the language files, answers lookups from it, and checks
 * those files when the scene loader validates. Init, SetLanguage and GetText only forward to the
 * LanguageService, which holds the shared state: the table and whether it is loaded. Setting a
 * language empties the table, adds that language's file and then English; adding never replaces a
 * key, so English fills only the gaps. A lookup loads the stored choice by itself if nothing is
 * loaded yet. Validation parses the files separately and leaves the table alone.
 */
#include "game/text/LanguageManager.h"
#include "game/text/LanguageService.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/io/Xml.h"

namespace bt {

namespace {
// A language file is tens of kilobytes; a FIFO or a device in its place is
// refused unread.
constexpr size_t kMaxLanguageBytes = size_t(8) << 20;
}  // namespace

namespace {
// Initialized for its side effect: the check is registered during static initialization, but its
// body runs only when the loader calls its validators.
[[maybe_unused]] const bool kLanguageReset = [] {
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    std::vector<std::string> english;
    const std::string englishPath = Assets::PathOf("Languages/english.xml");
    if (!Paths::Exists(englishPath)) {
      errors.push_back("assets/Languages/english.xml: missing (the fallback language)");
      return;
    }
    // English goes first because its keys are the list the other languages are compared with. If
    // it cannot be parsed the list stays empty, and no missing keys are reported for the others.
    LanguageManager::ValidateFile(englishPath, nullptr, errors, &english);
    for (const std::string& name : LanguageManager::Available())
      if (name != LanguageManager::kDefault)
        LanguageManager::ValidateFile(Assets::PathOf("Languages/" + name + ".xml"), &english, errors);
  });
  return true;
}();

// "//" in a text stands for a line break.
std::string Lines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound check keeps a single slash at the end as it is. "a//b" gives a, a line break, b;
    // "///" gives a line break and one slash, since a matched pair is skipped whole.
    if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A language name is a file name under Languages/, never a path.
bool SafeName(const std::string& name) {
  // The name is pasted between "Languages/" and ".xml", so separators and ".." would let it leave
  // that folder.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// Adds the file's pairs whose keys are not in the table yet; the first of a
// repeated key wins.
bool AddFile(std::unordered_map<std::string, std::string>& table, const std::string& language) {
  if (!SafeName(language)) {
    Log::Warn(Cat("LanguageManager: \"", language, "\" is not a language name"));
    return false;
  }
  const std::string rel = "Languages/" + language + ".xml";
  std::string text;
  if (!Paths::ReadFile(Assets::PathOf(rel), text, kMaxLanguageBytes)) {
    Log::Warn(Cat("LanguageManager: no language file ", rel));
    return false;
  }
  XmlDocument doc;
  std::string error;
  if (!doc.LoadString(text, rel, &error)) {
    Log::Warn(Cat("LanguageManager: ", error));
    return false;
  }
  for (const XmlElement& e : doc.Root().Children()) {
    if (!e.HasAttribute("key")) continue;
    // emplace leaves an existing key alone, which is what makes the order of AddFile calls decide
    // whose text wins.
    table.emplace(e.Attribute("key"), Lines(e.Text()));
  }
  return true;
}
}  // namespace

void LanguageService::Load() {
  if (loaded) return;
  // Set marks the table loaded even when the file cannot be read, so a missing language is not
  // tried again at each lookup.
  Set(Settings::GetString("lang", LanguageManager::kDefault));
}

bool LanguageService::Set(const std::string& language) {
  // Must come before AddFile: texts left from the previous language would otherwise win over the
  // new ones.
  texts.clear();
  const bool own = AddFile(texts, language);
  if (language != LanguageManager::kDefault) AddFile(texts, LanguageManager::kDefault);
  // A language whose file cannot be read is not remembered, so the next
  // start does not come back to it.
  if (own) Settings::SetString("lang", language);
  // The table is loaded: a later lookup must not reload the stored choice
  // over it.
  loaded = true;
  // False can still leave a usable table, filled from English alone.
  return own;
}

std::string LanguageService::Text(const std::string& key) {
  Load();
  auto it = texts.find(key);
  return it != texts.end() ? it->second : key;
}

// Replaces the whole table without the English fill: a key the given table lacks comes back as the
// key itself.
void LanguageService::Use(std::unordered_map<std::string, std::string> table) {
  texts = std::move(table);
  loaded = true;
}

void LanguageManager::Init() { Engine::Get<LanguageService>().Load(); }
bool LanguageManager::SetLanguage(const std::string& language) { return Engine::Get<LanguageService>().Set(language); }
std::string LanguageManager::GetText(const std::string& key) { return Engine::Get<LanguageService>().Text(key); }

std::vector<std::string> LanguageManager::Available() {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (auto& e : std::filesystem::directory_iterator(Assets::PathOf("Languages"), ec))
    if (e.path().extension() == ".xml") out.push_back(e.path().stem().string());
  // Directory order is unspecified; sorting keeps the list and the order of validation messages
  // stable.
  std::sort(out.begin(), out.end());
  return out;
}

// A file that cannot be read or parsed yields one error and leaves `keysOut` untouched; later
// faults are gathered without stopping.
void LanguageManager::ValidateFile(const std::string& path, const std::vector<std::string>* englishKeys,
                                   std::vector<std::string>& errors, std::vector<std::string>* keysOut) {
  const std::string name = "assets/Languages/" + std::filesystem::path(path).filename().string();
  std::string text;
  if (!Paths::ReadFile(path, text, kMaxLanguageBytes)) {
    errors.push_back(name + ": cannot be read");
    return;
  }
  XmlDocument doc;
  std::string error;
  if (!doc.LoadString(text, name, &error)) {
    errors.push_back(error);
    return;
  }
  const XmlElement root = doc.Root();
  // Keeps what stands before the first colon: "12:5" would give "12". Without a colon the whole
  // string stays.
  auto lineOf = [](const XmlElement& e) {
    std::string w = e.Where();
    return w.substr(0, w.find(':'));
  };
  for (XmlNodeKind k : root.ChildKinds()) {
    if (k != XmlNodeKind::Element) {
      errors.push_back(Cat(name, ":", lineOf(root), ": only elements may appear under <", root.Name(), ">"));
      break;
    }
  }
  // `seen` finds repeats and answers the English comparison; `keys` keeps the order of the file.
  std::unordered_set<std::string> seen;
  std::vector<std::string> keys;
  for (const XmlElement& e : root.Children()) {
    if (!e.HasAttribute("key")) {
      errors.push_back(Cat(name, ":", lineOf(e), ": <", e.Name(), "> has no \"key\" attribute"));
      continue;
    }
    std::string key = e.Attribute("key");
    if (!seen.insert(key).second) {
      errors.push_back(Cat(name, ":", lineOf(e), ": key \"", key, "\" repeated"));
      continue;
    }
    // Moved only now, because the set has its own copy and the message for a repeat still needs
    // the key.
    keys.push_back(std::move(key));
  }
  if (englishKeys)
    for (const std::string& k : *englishKeys)
      if (!seen.count(k)) errors.push_back(Cat(name, ":", lineOf(root), ": key \"", k, "\" of English is missing"));
  if (keysOut) *keysOut = std::move(keys);
}

}  // namespace bt
