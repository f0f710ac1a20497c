/*
 * Finds assets by C++ type and name, loading each on first request and sharing it afterwards.
 * LoadAny tries the cache, then the loader registered for the type; Add puts assets made in code
 * straight into the same cache. Paths hang off one root folder, which is searched for on first use
 * and then remembered.
 */
#include "engine/core/Assets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "engine/core/Log.h"

namespace bt::Assets {

namespace {
struct LoaderEntry {
  std::string kind;
  Loader loader;
};
// Built on the first call, so a static initialiser in another .cpp can register a loader whatever
// order the files initialise in.
std::unordered_map<std::type_index, LoaderEntry>& Loaders() {
  static std::unordered_map<std::type_index, LoaderEntry> m;
  return m;
}
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>>& Cache() {
  static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> c;
  return c;
}
std::string& RootRef() {
  static std::string r;
  return r;
}
std::function<std::string()>& RootFinder() {
  static std::function<std::string()> f;
  return f;
}
}  // namespace

void RegisterLoader(std::type_index type, const char* kindName, Loader loader) {
  Loaders()[type] = {kindName, std::move(loader)};
}

std::vector<std::string> LoaderKinds() {
  std::vector<std::string> kinds;
  for (const auto& [type, entry] : Loaders()) kinds.push_back(entry.kind);
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

std::shared_ptr<Asset> LoadAny(std::type_index type, const std::string& name, std::string* error) {
  auto key = std::make_pair(type, name);
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto lit = Loaders().find(type);
  if (lit == Loaders().end()) {
    if (error) *error = "no loader for this kind of asset";
    return nullptr;
  }
  std::string err;
  // A failure is not cached: the next request runs the loader again.
  auto a = lit->second.loader(name, &err);
  if (!a) {
    if (error) *error = err;
    return nullptr;
  }
  // Asset fields are written back to scene data by this name, so it must be the one that was asked
  // for.
  a->name = name;
  cache[key] = a;
  return a;
}

void Add(std::type_index type, std::shared_ptr<Asset> asset) {
  if (!asset) return;
  Cache()[std::make_pair(type, asset->name)] = std::move(asset);
}

void ClearCache() { Cache().clear(); }

std::string Root() {
  if (RootRef().empty()) {
    if (!RootFinder()) return "assets";  // no finder yet: nothing is remembered
    // An empty result is not remembered either, so the next call searches again. PathOf adds its
    // own slash, hence the trimming: "/data//" becomes "/data".
    std::string r = RootFinder()();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    RootRef() = r;
  }
  return RootRef();
}
void SetRoot(std::string root) { RootRef() = std::move(root); }
void SetRootFinder(std::function<std::string()> finder) { RootFinder() = std::move(finder); }
std::string PathOf(std::string_view relative) { return Root() + "/" + std::string(relative); }

}  // namespace bt::Assets
