#pragma once
// Localized text: one language file loaded into a key-to-text table, keys it
// lacks filled from English. A key that is not in the table is returned as
// it is, so plain text can be passed where no key exists.
//
// Files are assets/Languages/<name> (XML: a root element whose child
// elements each carry a "key" attribute; "//" in a text is a line break).
// The table itself is the run's LanguageService.
#include <string>
#include <unordered_map>
#include <vector>

namespace bt {

class LanguageManager {
 public:
  static inline const std::string kDefault = "english";

  // Loads the stored language ("lang", default English) once.
  static void Init();
  // Loads a language and stores the choice. A missing or unreadable file
  // leaves the English texts (a warning is logged); returns whether the
  // language's own file was read.
  static bool SetLanguage(const std::string& language);
  static std::string GetText(const std::string& key);

  // The languages present under assets/Languages/.
  static std::vector<std::string> Available();
  // Checks one language file; problems as "file:line: message". `english`
  // (may be null) is the key list every language should have.
  static void ValidateFile(const std::string& path, const std::vector<std::string>* englishKeys,
                           std::vector<std::string>& errors, std::vector<std::string>* keysOut = nullptr);

};

}  // namespace bt
