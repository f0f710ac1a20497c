#pragma once
// Scene and prefab files (JSON) to objects, the validator and the dump.
//
// Scene file: {"name": "test", "<settings key>": {...}, "objects": [ <object>, ... ]}
// Object: {"name", "tag", "layer", "active", "static", "position", "rotation"
//          (Euler degrees), "scale", "components": [{"type": "MeshRenderer",
//          "enabled": true, <fields>}], "children": [ <object>, ... ]}
// Prefab instance: {"prefab": "bear", <any object key to override>,
//          "overrides": [{"path": "Model/Hat", "active": false},
//                        {"path": ".", "type": "PlayerController", "fields": {...}},
//                        {"path": "Label", "components": [{"type": "TranslateUI", ...}]}]}
//          ("components" in an override adds components to that child)
// A prefab file holds one object. Paths in prefabs start at the prefab root.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bt {

class Scene;
class GameObject;
class Transform;
struct LoadContext;
struct CloneMap;
using Json = nlohmann::ordered_json;

namespace SceneLoader {
// Top-level keys of a scene file other than "name" and "objects" go to a
// handler (render settings, physics settings). `scene` is null when validating.
using SettingsHandler = std::function<void(const Json& value, LoadContext& ctx, Scene* scene)>;
void RegisterSettingsHandler(const std::string& key, SettingsHandler handler);

// Builds a scene (not yet active). Errors are "file: /json/pointer: message".
std::unique_ptr<Scene> LoadFile(const std::string& path, const std::string& displayFile, const std::string& name,
                                int buildIndex, std::vector<std::string>& errors, bool applySettings);
std::unique_ptr<Scene> LoadText(const std::string& text, const std::string& name, std::vector<std::string>& errors,
                                bool applySettings = true);
// Builds one object (and its children) into `scene` below `parent`.
GameObject* BuildObject(const Json& j, LoadContext& ctx, Scene* scene, Transform* parent);

// Checks every scene, prefab and registered data file; returns the problems.
std::vector<std::string> ValidateAll();
// While one lives, loading is as strict as --validate (changed values are
// errors, declared needs are checked); for tests of those checks.
struct ValidatingScope {
  ValidatingScope();
  ~ValidatingScope();
};
void RegisterValidator(std::function<void(std::vector<std::string>& errors)> validator);
// How a layer's name ("layer": "Enemy") becomes its number: the physics room's
// layer table registers itself here (-1 for a name it does not have).
void SetLayerNames(int (*nameToLayer)(std::string_view name));

// Every object of the scene: path, tag, layer, active, world pose, component types.
std::string Dump(const Scene& scene);
}  // namespace SceneLoader

// Prefab templates, built once and kept out of every scene.
namespace Prefabs {
GameObject* Get(const std::string& name, std::string* error);
bool Exists(const std::string& name);
void ClearCache();
}  // namespace Prefabs

// Copies a tree (no lifecycle yet); the map records original -> copy.
GameObject* CloneTree(const GameObject* src, CloneMap& map);
// Puts a detached tree into a scene below `parent` and runs its lifecycle.
void AttachTree(GameObject* root, Scene* scene, Transform* parent);

// Reads a JSON file with line:column in parse errors.
bool ReadJsonFile(const std::string& path, const std::string& displayName, Json& out, std::string* error);
bool ParseJsonText(const std::string& text, const std::string& displayName, Json& out, std::string* error);
// 1 + the offset at which JSON text nests deeper than 512 levels (where a
// recursive parse or a message quoting the value would run out of stack), or
// 0. Linear, unlike the parser's depth callback on long arrays.
size_t JsonDepthExceededAt(std::string_view text);

}  // namespace bt
