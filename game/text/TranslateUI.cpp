#include "game/text/TranslateUI.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/core/Assets.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"
#include "engine/io/Paths.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphics.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(TranslateUI, Behaviour) {
  t.Field("key", &TranslateUI::key);
  t.Action("UpdateText", &TranslateUI::UpdateText);
}

namespace {

// Every TranslateUI of the scene and prefab files, with the key it shows.
// A key that no language file holds would show as it is, untranslated.
void CheckTranslatedKeys(std::vector<std::string>& errors) {
  std::unordered_set<std::string> known;
  for (const std::string& language : LanguageManager::Available()) {
    std::vector<std::string> ignored, keys;  // the language files' own faults are reported beside
    LanguageManager::ValidateFile(Assets::PathOf("Languages/" + language + ".xml"), nullptr, ignored, &keys);
    known.insert(keys.begin(), keys.end());
  }
  // `objects` is the slash path of object names down to `j`, for the message.
  auto walk = [&](auto& self, const nlohmann::json& j, const std::string& pointer, const std::string& objects,
                  const std::string& file) -> void {
    if (j.is_object()) {
      std::string here = objects;
      // A scene's own name is not part of its objects' paths.
      if (auto n = j.find("name"); n != j.end() && n->is_string() && !j.contains("objects"))
        here += (here.empty() ? "" : "/") + n->get<std::string>();
      auto type = j.find("type");
      auto key = j.find("key");
      if (type != j.end() && *type == "TranslateUI" && key != j.end() && key->is_string()) {
        const std::string k = key->get<std::string>();
        if (!k.empty() && !known.count(k))
          errors.push_back(Cat(file, ": ", pointer, "/key: no language file has the key \"", k, "\" (object \"",
                               objects, "\")"));
      }
      for (auto it = j.begin(); it != j.end(); ++it) self(self, it.value(), pointer + "/" + it.key(), here, file);
    } else if (j.is_array()) {
      for (size_t i = 0; i < j.size(); ++i) self(self, j[i], Cat(pointer, "/", i), objects, file);
    }
  };
  namespace fs = std::filesystem;
  for (const char* dir : {"prefabs", "scenes"}) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Assets::PathOf(dir), ec))
      if (e.path().extension() == ".json") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string text;
      if (!Paths::ReadFile(Assets::PathOf(Cat(dir, "/", name)), text)) continue;  // the loader reports it
      nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
      if (!doc.is_discarded()) walk(walk, doc, "", "", Cat("assets/", dir, "/", name));
    }
  }
}

[[maybe_unused]] const bool kTranslatedKeys = [] {
  SceneLoader::RegisterValidator(&CheckTranslatedKeys);
  return true;
}();

}  // namespace

void TranslateUI::OnEnable() { UpdateText(); }

void TranslateUI::UpdateText() {
  text = gameObject()->GetComponent<Text>();
  if (text) text->text = LanguageManager::GetText(key);
  // Signs and labels in the world are 3D text.
  else if (auto* label = gameObject()->GetComponent<TextMesh>()) label->text = LanguageManager::GetText(key);
}

}  // namespace bt
