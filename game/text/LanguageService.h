#pragma once
// The run's language: the loaded key-to-text table (keys the language lacks
// filled from English) and which language it is. Reached through
// `Engine::Get<LanguageService>()`; LanguageManager's static calls read it.
#include <string>
#include <unordered_map>

#include "engine/core/Services.h"

namespace bt {

class LanguageService : public Service {
 public:
  // The text for `key`; the key itself when the table has none, so plain
  // text can be passed where no key exists. Loads the stored choice first.
  std::string Text(const std::string& key);
  // Loads a language and stores the choice; see LanguageManager::SetLanguage.
  bool Set(const std::string& language);
  // Loads the stored language ("lang", default English) unless one is loaded.
  void Load();
  // Puts a ready table in place (tests, tools): counts as loaded.
  void Use(std::unordered_map<std::string, std::string> table);

  std::unordered_map<std::string, std::string> texts;
  bool loaded = false;
};

}  // namespace bt
