#pragma once
// Named assets under assets/ (clips, meshes, materials, textures, controllers).
// Each subsystem registers a loader for its asset type; loads are cached by
// name. Loaders must work headless (GPU upload happens later, on first draw).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace bt {

class Asset {
 public:
  virtual ~Asset() = default;
  std::string name;  // the name scene data uses, e.g. "sounds/jump"
  // Set on a stand-in for a missing or damaged file (a magenta cube, silence):
  // why. Scene fields that name it report it with their file and place.
  std::string problem;
};

namespace Assets {
using Loader = std::function<std::shared_ptr<Asset>(const std::string& name, std::string* error)>;
void RegisterLoader(std::type_index type, const char* kindName, Loader loader);
// The kind names of every registered loader ("mesh", "material", ...), sorted.
std::vector<std::string> LoaderKinds();
// Empty pointer and a message in *error when the asset does not exist or is damaged.
std::shared_ptr<Asset> LoadAny(std::type_index type, const std::string& name, std::string* error);
// Registers an asset made in code (a built-in mesh, a generated texture).
void Add(std::type_index type, std::shared_ptr<Asset> asset);
void ClearCache();
// Absolute path of a file under the assets folder.
std::string PathOf(std::string_view relative);
std::string Root();
void SetRoot(std::string root);
// How the root is found when none was set (the io room installs its search of
// the usual places at start-up).
void SetRootFinder(std::function<std::string()> finder);

template <class A> std::shared_ptr<A> Load(const std::string& name, std::string* error = nullptr) {
  return std::static_pointer_cast<A>(LoadAny(std::type_index(typeid(A)), name, error));
}
template <class A> void Add(std::shared_ptr<A> a) { Add(std::type_index(typeid(A)), std::move(a)); }
template <class A> void RegisterLoader(const char* kindName, std::function<std::shared_ptr<A>(const std::string&, std::string*)> f) {
  RegisterLoader(std::type_index(typeid(A)), kindName,
                 [f](const std::string& n, std::string* e) -> std::shared_ptr<Asset> { return f(n, e); });
}
}  // namespace Assets

}  // namespace bt
