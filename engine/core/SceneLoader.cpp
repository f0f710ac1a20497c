#include "engine/core/SceneLoader.h"

#include "engine/core/Files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/Fields.h"
#include "engine/core/Generator.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StaticReset.h"

namespace bt {

// ---------------- field helpers ----------------

std::string JsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "object";
    case Json::value_t::number_float:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "number";
    // Binary and discarded values end up here; JSON text produces neither.
    default: return "value";
  }
}

std::string LoadContext::Pointer() const {
  std::string p;
  for (auto& w : where) p += "/" + w;
  return p.empty() ? "/" : p;
}
bool LoadContext::Spend(size_t n) {
  if (objects + n <= kMaxObjects) {
    objects += n;
    return true;
  }
  if (!overBudget) Error(Cat("more than ", kMaxObjects, " objects (prefab copies counted whole); the rest are left out"));
  overBudget = true;
  return false;
}

void LoadContext::Error(const std::string& message) {
  std::string m = file + ": " + Pointer() + ": " + message;
  if (errors) errors->push_back(m);
  else Log::Error(m);
}

namespace {
// Set while --validate checks the files: changed values are errors there.
bool g_validating = false;
// Layer names to numbers, from the physics room's table (SetLayerNames).
int (*gNameToLayer)(std::string_view) = nullptr;
std::string FloatText(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", f);
  return buf;
}
}  // namespace

// A changed value is still usable, so normal loading only logs it. During validation it counts as
// an error, so the file is reported.
void LoadContext::Warn(const std::string& message) {
  if (g_validating) {
    Error(message);
    return;
  }
  std::string m = file + ": " + Pointer() + ": " + message;
  Log::Once(LogLevel::Warning, m, m);
}

// Changes the value in place, so callers holding const JSON pass a copy. Lists are clamped item by
// item: with limits -10000..10000, [1, 20000, 3] keeps its first and last items and the middle one
// becomes 10000. Items that are not numbers stay as they are, for the reader to report.
bool LoadContext::ClampNumbers(Json& value, float lo, float hi) {
  bool changed = false;
  auto clampOne = [&](Json& v) {
    if (!v.is_number()) return;
    double d = v.get<double>();
    // Beyond a float is not a number the file can mean: the reader refuses it.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX || (d >= lo && d <= hi)) return;
    v = d < lo ? lo : hi;
    changed = true;
  };
  // The message quotes the value as written in the file, which the clamp is about to overwrite.
  Json before = value;
  if (value.is_array())
    for (auto& e : value) clampOne(e);
  else
    clampOne(value);
  if (changed) Warn("value " + before.dump() + " is outside " + FloatText(lo) + ".." + FloatText(hi) + "; using " + value.dump());
  return changed;
}

void LoadContext::ResolveFixups() {
  auto list = std::move(fixups);
  fixups.clear();
  for (auto& f : list) {
    GameObject* go = nullptr;
    if (root) {
      if (Transform* t = root->Find(f.path)) go = t->gameObject();
    } else if (scene) {
      go = scene->Find(f.path);
    }
    std::string why;
    std::string m;
    if (!go && !f.neededBy.empty()) m = f.neededBy + " needs an object at '" + f.path + "'";
    else if (!go) m = "no object at path '" + f.path + "'";
    else if (!f.apply(go, &why)) m = "'" + f.path + "': " + why;
    if (!m.empty()) {
      m = file + ": " + f.where + ": " + m;
      if (errors) errors->push_back(m);
      else Log::Error(m);
    }
  }
}

// The out array needs room for maxCount floats. On failure the items before the bad one may
// already be written, so read into a scratch array and use it only when this returns true. The
// number of items read is not returned, so callers with a variable count preset the optional ones.
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, LoadContext& c, const char* what) {
  if (!j.is_array() || (int)j.size() < minCount || (int)j.size() > maxCount) {
    c.Error(std::string("expected ") + what + ", got " + (j.is_array() ? "a list of " + std::to_string(j.size()) : JsonTypeName(j)));
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      c.Error(std::string("expected ") + what + ", item " + std::to_string(i) + " is " + JsonTypeName(j[i]));
      return false;
    }
    double d = j[i].get<double>();
    // Checked before the cast, because converting a double beyond the float range is undefined in
    // C++.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) {
      c.Error("expected finite numbers");
      return false;
    }
    out[i] = (float)d;
  }
  return true;
}

bool ParseColor(const Json& j, Color& out, LoadContext& c) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // Testing the length and each digit first means stoul below cannot throw or accept a sign or a
    // space.
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9) &&
        std::all_of(s.begin() + 1, s.end(), [](char ch) { return std::isxdigit((unsigned char)ch); })) {
      // For "#FF800080" the first six digits give FF8000 and the last two give 0x80, so alpha is
      // 128 / 255, about 0.5. Without the last pair alpha is 1.
      uint32_t v = (uint32_t)std::stoul(s.substr(1, 6), nullptr, 16);
      float a = s.size() == 9 ? (float)std::stoul(s.substr(7, 2), nullptr, 16) / 255.0f : 1.0f;
      out = Color::FromHex(v, a);
      return true;
    }
    c.Error("expected colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
    return false;
  }
  // Alpha is preset to 1, so a list of three numbers gives an opaque colour. List values are not
  // limited to 0..1.
  float f[4] = {1, 1, 1, 1};
  if (!ReadFloats(j, f, 3, 4, c, "colour [r, g, b(, a)]")) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

// A prefab reference is applied at once, since its template can be built on demand, and it points
// at the shared template, not at a copy. A path has to wait for ResolveFixups. Null returns
// without calling apply, so the field keeps the value it had.
void ReadObjectRef(const Json& j, LoadContext& c, std::function<bool(GameObject*, std::string*)> apply) {
  if (j.is_null()) return;
  if (j.is_object() && j.size() == 1 && j.contains("prefab") && j["prefab"].is_string()) {
    std::string err;
    GameObject* t = Prefabs::Get(j["prefab"].get<std::string>(), &err);
    if (!t) {
      c.Error("prefab '" + j["prefab"].get<std::string>() + "': " + err);
      return;
    }
    std::string why;
    if (!apply(t, &why)) c.Error("prefab '" + j["prefab"].get<std::string>() + "': " + why);
    return;
  }
  if (!j.is_string()) {
    c.Error("expected object path or {\"prefab\": name}, got " + JsonTypeName(j));
    return;
  }
  c.fixups.push_back({j.get<std::string>(), c.Pointer(), std::move(apply)});
}

std::string RefPath(const GameObject* go) { return go ? go->Path() : std::string(); }

// ---------------- JSON files ----------------

static void LineCol(const std::string& text, size_t byte, int& line, int& col) {
  line = 1;
  col = 1;
  for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
}

// Values nested deeper than this are refused before parsing: quoting one in
// a message or copying it recurses once per level and would run out of stack.
constexpr int kMaxJsonDepth = 512;
size_t JsonDepthExceededAt(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      if (ch == '\\') ++i;
      else if (ch == '"') inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > kMaxJsonDepth) return i + 1;
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  return 0;
}

// Leaves out untouched on failure. The depth check has to come before the parse, and its position
// goes through LineCol just as a parse error's does.
bool ParseJsonText(const std::string& text, const std::string& displayName, Json& out, std::string* error) {
  if (size_t at = JsonDepthExceededAt(text)) {
    int line, col;
    LineCol(text, at, line, col);
    if (error) *error = displayName + ":" + std::to_string(line) + ":" + std::to_string(col) + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  try {
    out = Json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    int line, col;
    LineCol(text, e.byte, line, col);
    std::string what = e.what();
    // Drops the library's own prefix with its exception id and position, since the line and column
    // are already given here.
    auto pos = what.find("syntax error");
    if (error) *error = displayName + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + (pos != std::string::npos ? what.substr(pos) : what);
    return false;
  } catch (const nlohmann::json::exception& e) {
    // A number too large for a double ("1e999") is reported as out_of_range,
    // without a position; the token in the message finds it.
    std::string what = e.what();
    // Cuts the bracketed exception id from the front of the library's message.
    auto tag = what.find("] ");
    if (tag != std::string::npos) what = what.substr(tag + 2);
    std::string where;
    auto q = what.find('\'');
    auto q2 = q == std::string::npos ? q : what.find('\'', q + 1);
    if (q2 != std::string::npos) {
      // The library quotes the offending number, so for '1e999' the text between the quotes is
      // searched for in the file. The +1 below turns the zero-based result into the 1-based
      // position that LineCol expects.
      size_t at = text.find(what.substr(q + 1, q2 - q - 1));
      if (at != std::string::npos) {
        int line, col;
        LineCol(text, at + 1, line, col);
        where = ":" + std::to_string(line) + ":" + std::to_string(col);
      }
    }
    if (error) *error = displayName + where + ": " + what;
    return false;
  }
}

bool ReadJsonFile(const std::string& path, const std::string& displayName, Json& out, std::string* error) {
  // A level is tens of kilobytes; a FIFO or a device in a file's place would
  // block the loader or never end.
  constexpr size_t kMaxBytes = size_t(32) << 20;
  std::string text, why;
  if (Files::ReadRegular(path, text, kMaxBytes, &why) != Files::ReadStatus::Ok) {
    if (error) *error = displayName + ": cannot open file (" + why + ")";
    return false;
  }
  return ParseJsonText(text, displayName, out, error);
}

// ---------------- building objects ----------------

namespace SceneLoader {
namespace {
// A static inside a function is created on first use, so handlers can be registered during static
// initialisation, whatever order the source files are initialised in.
std::map<std::string, SettingsHandler>& Handlers() {
  static std::map<std::string, SettingsHandler> h;
  return h;
}
std::vector<std::function<void(std::vector<std::string>&)>>& Validators() {
  static std::vector<std::function<void(std::vector<std::string>&)>> v;
  return v;
}

// Fills a component from JSON, reporting a bad field and going on with the next, so one pass can
// show several mistakes. skipTypeKeys is true when the fields sit beside "type" in a component
// entry, and false for the separate "fields" object of an override, where a "type" key is looked
// up as an ordinary field.
void ReadComponentFields(Component* comp, const Json& fields, LoadContext& ctx, bool skipTypeKeys) {
  const TypeInfo& type = comp->Type();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& key = it.key();
    if (skipTypeKeys && key == "type") continue;
    LoadContext::Scope s(ctx, key);
    if (key == "enabled") {
      if (!it->is_boolean()) ctx.Error("expected bool, got " + JsonTypeName(*it));
      else comp->SetEnabled(it->get<bool>());
      continue;
    }
    const FieldInfo* f = type.FindField(key);
    if (!f) {
      ctx.Error("unknown field '" + key + "' for " + type.name);
      continue;
    }
    // Remembers the error count, so that only messages added by this one field get the default
    // value appended.
    size_t before = ctx.errors ? ctx.errors->size() : 0;
    f->read(comp, *it, ctx);
    // A bad value's message says what the field holds when left out.
    if (ctx.errors && ctx.errors->size() > before)
      if (const std::string& def = comp->Type().FieldDefault(*f); !def.empty())
        for (size_t i = before; i < ctx.errors->size(); ++i) (*ctx.errors)[i] += " (default " + def + ")";
  }
}

// Beyond these the world stops being a world: floats lose whole units and
// physics and culling break down.
constexpr float kMaxCoordinate = 1e6f, kMaxScale = 1e4f;

// Applies only the keys that are present, so a prefab copy keeps its template's values for the
// others. Position and scale are clamped on a copy, because the JSON is const; rotation only has
// to be finite.
void ReadTransformKeys(GameObject* go, const Json& j, LoadContext& ctx) {
  float f[3];
  if (j.contains("position")) {
    LoadContext::Scope s(ctx, "position");
    Json v = j["position"];
    ctx.ClampNumbers(v, -kMaxCoordinate, kMaxCoordinate);
    if (ReadFloats(v, f, 3, 3, ctx, "position [x, y, z]")) go->transform()->SetLocalPosition({f[0], f[1], f[2]});
  }
  if (j.contains("rotation")) {
    LoadContext::Scope s(ctx, "rotation");
    if (ReadFloats(j["rotation"], f, 3, 3, ctx, "rotation [x, y, z] in degrees")) go->transform()->SetLocalEulerAngles({f[0], f[1], f[2]});
  }
  if (j.contains("scale")) {
    LoadContext::Scope s(ctx, "scale");
    Json v = j["scale"];
    ctx.ClampNumbers(v, -kMaxScale, kMaxScale);
    // A single number scales evenly: 2 becomes (2, 2, 2).
    if (v.is_number()) {
      double k = v.get<double>();
      if (std::fabs(k) > FLT_MAX) ctx.Error("expected finite numbers");
      else go->transform()->SetLocalScale({(float)k, (float)k, (float)k});
    } else if (ReadFloats(v, f, 3, 3, ctx, "scale [x, y, z] or a number")) {
      go->transform()->SetLocalScale({f[0], f[1], f[2]});
    }
  }
}

void ReadObjectKeys(GameObject* go, const Json& j, LoadContext& ctx) {
  if (j.contains("name")) {
    LoadContext::Scope s(ctx, "name");
    if (!j["name"].is_string()) ctx.Error("expected string, got " + JsonTypeName(j["name"]));
    else go->SetName(j["name"].get<std::string>());
  }
  if (j.contains("tag")) {
    LoadContext::Scope s(ctx, "tag");
    if (!j["tag"].is_string()) ctx.Error("expected string, got " + JsonTypeName(j["tag"]));
    else go->SetTag(j["tag"].get<std::string>());
  }
  if (j.contains("layer")) {
    LoadContext::Scope s(ctx, "layer");
    const Json& v = j["layer"];
    if (v.is_string()) {
      const int l = gNameToLayer ? gNameToLayer(v.get<std::string>()) : -1;
      if (l < 0) ctx.Error("unknown layer " + v.dump() + " (the layer names are in assets/physics.json)");
      else go->SetLayer(l);
    } else if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31) {
      ctx.Error("expected layer 0..31 or a layer name, got " + v.dump());
    } else {
      go->SetLayer(v.get<int>());
    }
  }
  if (j.contains("static")) {
    LoadContext::Scope s(ctx, "static");
    if (!j["static"].is_boolean()) ctx.Error("expected bool, got " + JsonTypeName(j["static"]));
    else go->isStatic = j["static"].get<bool>();
  }
  ReadTransformKeys(go, j, ctx);
}

// The keys BuildObject accepts; others are reported as unknown. A new key needs an entry here as
// well as the code that reads it. "comment" is accepted and ignored.
const std::set<std::string> kObjectKeys = {"name", "tag", "layer", "active", "static", "position", "rotation",
                                           "scale", "components", "children", "prefab", "overrides", "comment"};

}  // namespace

// Registering a key also makes it legal at the top level of a scene file. A second handler for the
// same key replaces the first. BuildScene may call a handler twice, first with a null scene to
// check the value and then with the real scene to apply it, so a handler must change nothing when
// the scene is null.
void RegisterSettingsHandler(const std::string& key, SettingsHandler handler) { Handlers()[key] = std::move(handler); }
// Validators run in registration order at the end of ValidateAll and append to the same error
// list.
void RegisterValidator(std::function<void(std::vector<std::string>&)> v) { Validators().push_back(std::move(v)); }

void SetLayerNames(int (*nameToLayer)(std::string_view)) { gNameToLayer = nameToLayer; }

namespace {
// The scene paths a component's type (and its bases) declares it needs are
// checked once the whole scene is built, at the place that put it there.
// Prefab files are skipped: their scene is not known until one is placed.
void RequireNeeds(const Component* c, LoadContext& ctx) {
  if (!g_validating || ctx.prefabFile) return;
  for (const TypeInfo* t = &c->Type(); t; t = t->base)
    for (auto& path : t->needs) ctx.fixups.push_back({path, ctx.Pointer(), [](GameObject*, std::string*) { return true; }, t->name});
}
void RequireNeedsInTree(const GameObject* go, LoadContext& ctx) {
  for (auto& c : go->components()) RequireNeeds(c.get(), ctx);
  for (int i = 0; i < go->transform()->childCount(); ++i) RequireNeedsInTree(go->transform()->GetChild(i)->gameObject(), ctx);
}

void AddComponentFromJson(GameObject* go, const Json& cj, LoadContext& ctx) {
  if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
    ctx.Error("expected {\"type\": \"ComponentName\", ...}");
    return;
  }
  std::string typeName = cj["type"].get<std::string>();
  const TypeInfo* type = TypeRegistry::Find(typeName);
  if (!type) {
    LoadContext::Scope st(ctx, "type");
    ctx.Error("unknown component type '" + typeName + "'");
    return;
  }
  if (type->name == "Transform" || !type->create) {
    LoadContext::Scope st(ctx, "type");
    ctx.Error("component type '" + typeName + "' cannot be added");
    return;
  }
  Component* c = go->AddComponent(*type);
  if (c) ReadComponentFields(c, cj, ctx, true);
  if (c) RequireNeeds(c, ctx);
}
}  // namespace

GameObject* BuildObject(const Json& j, LoadContext& ctx, Scene* scene, Transform* parent) {
  if (!j.is_object()) {
    ctx.Error("expected object, got " + JsonTypeName(j));
    return nullptr;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kObjectKeys.count(it.key())) {
      LoadContext::Scope s(ctx, it.key());
      ctx.Error("unknown field '" + it.key() + "'");
    }

  GameObject* go = nullptr;
  if (j.contains("prefab")) {
    LoadContext::Scope s(ctx, "prefab");
    if (!j["prefab"].is_string()) {
      ctx.Error("expected prefab name, got " + JsonTypeName(j["prefab"]));
      return nullptr;
    }
    std::string err;
    GameObject* tmpl = Prefabs::Get(j["prefab"].get<std::string>(), &err);
    if (!tmpl) {
      ctx.Error("prefab '" + j["prefab"].get<std::string>() + "': " + err);
      return nullptr;
    }
    size_t size = 0;
    std::vector<const Transform*> open{tmpl->transform()};
    while (!open.empty()) {
      const Transform* t = open.back();
      open.pop_back();
      ++size;
      for (int i = 0; i < t->childCount(); ++i) open.push_back(t->GetChild(i));
    }
    if (!ctx.Spend(size)) return nullptr;
    CloneMap map;
    go = CloneTree(tmpl, map);
    RequireNeedsInTree(go, ctx);
    if (scene) scene->AttachDetached(go, parent);
    else if (parent) go->transform()->SetParent(parent, false);
  } else {
    if (!ctx.Spend(1)) return nullptr;
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "GameObject";
    if (scene) {
      go = scene->CreateGameObject(name, parent);
    } else {
      go = new GameObject(name);
      if (parent) go->transform()->SetParent(parent, false);
    }
  }
  ReadObjectKeys(go, j, ctx);

  if (j.contains("overrides")) {
    LoadContext::Scope s(ctx, "overrides");
    const Json& ov = j["overrides"];
    if (!ov.is_array()) ctx.Error("expected list, got " + JsonTypeName(ov));
    else
      for (size_t i = 0; i < ov.size(); ++i) {
        LoadContext::Scope si(ctx, std::to_string(i));
        const Json& o = ov[i];
        if (!o.is_object() || !o.contains("path") || !o["path"].is_string()) {
          ctx.Error("expected {\"path\": ..., ...}");
          continue;
        }
        Transform* t = go->transform()->Find(o["path"].get<std::string>());
        if (!t) {
          ctx.Error("no child at path '" + o["path"].get<std::string>() + "' in the prefab");
          continue;
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
          const std::string& k = it.key();
          if (k == "path" || k == "type" || k == "fields" || k == "components") continue;
          if (k == "active") {
            if (!it->is_boolean()) { LoadContext::Scope sk(ctx, k); ctx.Error("expected bool"); }
            else t->gameObject()->SetActive(it->get<bool>());
          } else if (k == "position" || k == "rotation" || k == "scale" || k == "name" || k == "tag" || k == "layer") {
            Json one = Json::object();
            one[k] = *it;
            ReadObjectKeys(t->gameObject(), one, ctx);
          } else {
            LoadContext::Scope sk(ctx, k);
            ctx.Error("unknown field '" + k + "'");
          }
        }
        if (o.contains("components")) {
          // Components added to the prefab's child (a translated label, say).
          LoadContext::Scope sc(ctx, "components");
          if (!o["components"].is_array()) ctx.Error("expected list, got " + JsonTypeName(o["components"]));
          else
            for (size_t ci = 0; ci < o["components"].size(); ++ci) {
              LoadContext::Scope sci(ctx, std::to_string(ci));
              AddComponentFromJson(t->gameObject(), o["components"][ci], ctx);
            }
        }
        if (o.contains("type")) {
          LoadContext::Scope st(ctx, "type");
          if (!o["type"].is_string()) { ctx.Error("expected component type name"); continue; }
          Component* c = t->gameObject()->GetComponent(o["type"].get<std::string>());
          if (!c) {
            ctx.Error("no " + o["type"].get<std::string>() + " on '" + o["path"].get<std::string>() + "'");
            continue;
          }
          if (o.contains("fields")) {
            if (!o["fields"].is_object()) ctx.Error("expected fields object");
            else ReadComponentFields(c, o["fields"], ctx, false);
          }
        }
      }
  }

  if (j.contains("components")) {
    LoadContext::Scope s(ctx, "components");
    const Json& comps = j["components"];
    if (!comps.is_array()) ctx.Error("expected list, got " + JsonTypeName(comps));
    else
      for (size_t i = 0; i < comps.size(); ++i) {
        LoadContext::Scope si(ctx, std::to_string(i));
        AddComponentFromJson(go, comps[i], ctx);
      }
  }

  if (j.contains("children")) {
    LoadContext::Scope s(ctx, "children");
    const Json& ch = j["children"];
    if (!ch.is_array()) ctx.Error("expected list, got " + JsonTypeName(ch));
    else
      for (size_t i = 0; i < ch.size(); ++i) {
        LoadContext::Scope si(ctx, std::to_string(i));
        BuildObject(ch[i], ctx, scene, go->transform());
      }
  }
  // Active last, so that a scene built inactive wakes in one pass.
  if (j.contains("active")) {
    LoadContext::Scope s(ctx, "active");
    if (!j["active"].is_boolean()) ctx.Error("expected bool, got " + JsonTypeName(j["active"]));
    else go->SetActive(j["active"].get<bool>());
  }
  return go;
}

// Returns a scene even when there are errors, so callers must look at the list before using it.
// The list should come in empty, because an entry already in it also keeps the settings from being
// applied.
static std::unique_ptr<Scene> BuildScene(const Json& j, const std::string& displayFile, const std::string& name,
                                         int buildIndex, std::vector<std::string>& errors, bool applySettings) {
  auto scene = std::make_unique<Scene>(name, buildIndex);
  LoadContext ctx;
  ctx.file = displayFile;
  ctx.errors = &errors;
  ctx.scene = scene.get();
  if (!j.is_object()) {
    ctx.Error("expected a scene object");
    return scene;
  }
  // Holds pointers into the JSON, which stay valid because it is not changed while they are in
  // use.
  std::vector<std::pair<std::string, const Json*>> settings;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k == "name" || k == "objects" || k == "comment") continue;
    if (!Handlers().count(k)) {
      LoadContext::Scope s(ctx, k);
      ctx.Error("unknown field '" + k + "'");
    } else {
      settings.emplace_back(k, &*it);
    }
  }
  if (j.contains("objects")) {
    LoadContext::Scope s(ctx, "objects");
    const Json& objs = j["objects"];
    if (!objs.is_array()) ctx.Error("expected list, got " + JsonTypeName(objs));
    else
      for (size_t i = 0; i < objs.size(); ++i) {
        LoadContext::Scope si(ctx, std::to_string(i));
        BuildObject(objs[i], ctx, scene.get(), nullptr);
      }
  }
  // The objects are all built by now, so paths can point forwards as well as backwards. The
  // generator runs after this, so a path in the file cannot name an object it adds.
  ctx.ResolveFixups();
  ContentGenerator::GenerateScene(*scene, displayFile, &errors);
  // Settings are checked first and applied only to a scene that built
  // cleanly: a damaged file must not change the running scene's look or physics.
  for (auto& [k, v] : settings) {
    LoadContext::Scope s(ctx, k);
    // The null scene asks for a check only. Messages from it join the errors and so decide whether
    // anything is applied below.
    Handlers()[k](*v, ctx, nullptr);
  }
  if (applySettings && errors.empty())
    for (auto& [k, v] : settings) {
      LoadContext::Scope s(ctx, k);
      Handlers()[k](*v, ctx, scene.get());
    }
  return scene;
}

// Null means the file could not be read or parsed. A scene that parsed but has mistakes is still
// returned, together with its messages. path is what gets opened; displayFile is what messages
// show.
std::unique_ptr<Scene> LoadFile(const std::string& path, const std::string& displayFile, const std::string& name,
                                int buildIndex, std::vector<std::string>& errors, bool applySettings) {
  Json j;
  std::string err;
  if (!ReadJsonFile(path, displayFile, j, &err)) {
    errors.push_back(err);
    return nullptr;
  }
  return BuildScene(j, displayFile, name, buildIndex, errors, applySettings);
}

// Text has no file, so its name in angle brackets stands in for one in messages, and the build
// index is -1.
std::unique_ptr<Scene> LoadText(const std::string& text, const std::string& name, std::vector<std::string>& errors,
                                bool applySettings) {
  Json j;
  std::string err;
  if (!ParseJsonText(text, "<" + name + ">", j, &err)) {
    errors.push_back(err);
    return nullptr;
  }
  return BuildScene(j, "<" + name + ">", name, -1, errors, applySettings);
}

static GameObject* BuildPrefabFile(const std::string& name, std::vector<std::string>& errors) {
  std::string display = "assets/prefabs/" + name + ".json";
  Json j;
  std::string err;
  if (!ReadJsonFile(Assets::PathOf("prefabs/" + name + ".json"), display, j, &err)) {
    errors.push_back(err);
    return nullptr;
  }
  LoadContext ctx;
  ctx.file = display;
  ctx.errors = &errors;
  ctx.prefabFile = true;
  GameObject* root = BuildObject(j, ctx, nullptr, nullptr);
  if (!root) return nullptr;
  ctx.root = root->transform();
  ctx.ResolveFixups();
  return root;
}

ValidatingScope::ValidatingScope() { g_validating = true; }
ValidatingScope::~ValidatingScope() { g_validating = false; }

std::vector<std::string> ValidateAll() {
  namespace fs = std::filesystem;
  std::vector<std::string> errors;
  ValidatingScope strict;
  auto list = [](const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Assets::PathOf(dir), ec))
      if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (auto& p : list("prefabs")) {
    std::vector<std::string> errs;
    GameObject* root = BuildPrefabFile(p, errs);
    delete root;
    errors.insert(errors.end(), errs.begin(), errs.end());
  }
  for (auto& s : list("scenes")) {
    if (s == "build_order") continue;
    std::vector<std::string> errs;
    auto scene = LoadFile(Assets::PathOf("scenes/" + s + ".json"), "assets/scenes/" + s + ".json", s, -1, errs, false);
    errors.insert(errors.end(), errs.begin(), errs.end());
  }
  {
    // The game logs a bad build order and goes on with what it could read.
    Json order;
    std::string err;
    if (!ReadJsonFile(Assets::PathOf("scenes/build_order.json"), "assets/scenes/build_order.json", order, &err)) {
      errors.push_back(err);
    } else if (!order.is_array()) {
      errors.push_back("assets/scenes/build_order.json: /: expected a list of scene names");
    } else {
      for (size_t i = 0; i < order.size(); ++i)
        if (!order[i].is_string())
          errors.push_back("assets/scenes/build_order.json: /" + std::to_string(i) + ": expected a scene name");
    }
  }
  {
    std::error_code ec;
    for (auto& n : SceneManager::BuildOrder())
      if (!fs::exists(Assets::PathOf("scenes/" + n + ".json"), ec))
        errors.push_back("assets/scenes/build_order.json: scene '" + n + "' has no file");
  }
  for (auto& v : Validators()) v(errors);
  return errors;
}

// Position, angles and scale are world values, so a child shows where it really ends up and not
// its offset from the parent.
std::string Dump(const Scene& scene) {
  Json out = Json::object();
  out["scene"] = scene.name();
  Json objs = Json::array();
  for (GameObject* go : scene.allObjects()) {
    Json o = Json::object();
    o["path"] = go->Path();
    o["tag"] = go->tag();
    o["layer"] = go->layer();
    o["active"] = go->activeSelf();
    o["active_in_hierarchy"] = go->activeInHierarchy();
    Vector3 p = go->transform()->position(), e = go->transform()->eulerAngles(), s = go->transform()->lossyScale();
    o["position"] = {p.x, p.y, p.z};
    o["euler_angles"] = {e.x, e.y, e.z};
    o["scale"] = {s.x, s.y, s.z};
    Json comps = Json::array();
    for (auto& c : go->components()) comps.push_back(c->Type().name);
    o["components"] = comps;
    objs.push_back(std::move(o));
  }
  out["objects"] = std::move(objs);
  // The field tables of the types in the scene, with each field's kind and
  // the value a fresh component has.
  Json types = Json::object();
  for (GameObject* go : scene.allObjects())
    for (auto& c : go->components()) {
      const TypeInfo& t = c->Type();
      // The table describes the type, not one component, so the first one found is enough.
      if (types.contains(t.name)) continue;
      Json fields = Json::object();
      t.ForEachField([&](const FieldInfo& f) {
        Json d = Json::object();
        d["kind"] = f.kind;
        const std::string& def = t.FieldDefault(f);
        // The stored default is itself JSON text and must parse, or this throws. An empty one is
        // written as null.
        d["default"] = def.empty() ? Json() : Json::parse(def);
        fields[f.name] = std::move(d);
      });
      types[t.name] = {{"fields", std::move(fields)}};
    }
  out["types"] = std::move(types);
  return out.dump(1);
}
}  // namespace SceneLoader

// ---------------- prefabs ----------------

namespace Prefabs {
namespace {
// Owns the templates. Pointers returned by Get stay valid until ClearCache.
std::map<std::string, std::unique_ptr<GameObject>>& Cache() {
  static std::map<std::string, std::unique_ptr<GameObject>> c;
  return c;
}
// Names of the prefabs being built right now, which nest when one prefab uses another.
std::set<std::string>& Building() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

// Builds a prefab on first use and afterwards returns the same template, which the cache owns, so
// callers must not delete it. Failures are not remembered, so the next call reads the file again.
GameObject* Get(const std::string& name, std::string* error) {
  if (auto it = Cache().find(name); it != Cache().end()) return it->second.get();
  // Names are paths below the prefab folder. "ui/button" passes, while a leading slash or ".."
  // anywhere is refused because it could lead outside.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
    if (error) *error = "bad prefab name";
    return nullptr;
  }
  // If A uses B and B uses A, building A asks for B, which asks for A again and finds it in this
  // set. The error then fails B and in turn A, instead of recursing without end.
  if (Building().count(name)) {
    if (error) *error = "prefab contains itself";
    return nullptr;
  }
  Building().insert(name);
  std::vector<std::string> errs;
  GameObject* root = SceneLoader::BuildPrefabFile(name, errs);
  Building().erase(name);
  // One error is enough to discard the template, so a half-built prefab never reaches the cache.
  if (!errs.empty() || !root) {
    delete root;
    // With three errors the text is the first one followed by " (and 2 more)".
    if (error) *error = errs.empty() ? "cannot build" : errs.front() + (errs.size() > 1 ? Cat(" (and ", errs.size() - 1, " more)") : "");
    return nullptr;
  }
  Cache()[name].reset(root);
  return root;
}

bool Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(Assets::PathOf("prefabs/" + name + ".json"), ec);
}
// Deletes the templates, so pointers obtained from Get before this call must not be used after it.
void ClearCache() { Cache().clear(); }

// Each test (and each fresh run in one process) builds its templates anew:
// a template edited by one must not leak into the next.
[[maybe_unused]] const bool kReset = [] {
  StaticReset::Add([] { ClearCache(); });
  return true;
}();
}  // namespace Prefabs

// ---------------- copies ----------------

GameObject* CloneTree(const GameObject* src, CloneMap& map) {
  // Source and copy of each component, kept for a second pass. A field may refer to an object or
  // component anywhere in the tree, so fields are copied only once the map holds the complete
  // tree. The result belongs to no scene and is owned by the caller.
  std::vector<std::pair<const Component*, Component*>> pairs;
  std::function<GameObject*(const GameObject*, Transform*)> copy = [&](const GameObject* s, Transform* parent) {
    auto* g = new GameObject(s->name());
    map.map[s] = g;
    map.map[s->transform()] = g->transform();
    g->SetTag(s->tag());
    g->SetLayer(s->layer());
    g->isStatic = s->isStatic;
    g->SetActive(s->activeSelf());
    if (parent) g->transform()->SetParent(parent, false);
    g->transform()->SetLocalPosition(s->transform()->localPosition());
    g->transform()->SetLocalRotation(s->transform()->localRotation());
    g->transform()->SetLocalScale(s->transform()->localScale());
    for (auto& c : s->components()) {
      // The new object already has its own Transform, whose values were copied above.
      if (c.get() == s->transform() || c->IsDestroyed()) continue;
      const TypeInfo& t = c->Type();
      if (!t.create) {
        Log::Error("Instantiate: ", t.name, " on ", s->Path(), " cannot be copied");
        continue;
      }
      Component* nc = g->AddComponent(t);
      nc->SetEnabled(c->enabled());
      map.map[c.get()] = nc;
      pairs.emplace_back(c.get(), nc);
    }
    for (Transform* ch : s->transform()->children()) copy(ch->gameObject(), g->transform());
    return g;
  };
  GameObject* root = copy(src, nullptr);
  if (src->transform()->parent()) {
    // A copy of a child starts where the original is in the world.
    root->transform()->SetLocalPosition(src->transform()->position());
    root->transform()->SetLocalRotation(src->transform()->rotation());
    root->transform()->SetLocalScale(src->transform()->lossyScale());
  }
  for (auto& pair : pairs) {
    auto* s = pair.first;
    auto* d = pair.second;
    s->Type().ForEachField([&](const FieldInfo& f) { f.copy(d, s, map); });
  }
  // Runs after the last field of the whole tree is copied, so a component can rely on its copied
  // neighbours here.
  for (auto& [s, d] : pairs) d->OnCloned(*s);
  return root;
}

// Takes ownership of root, and deletes it when there is no scene to put it in. The scene is the
// one given, otherwise the parent's, otherwise the active one.
void AttachTree(GameObject* root, Scene* scene, Transform* parent) {
  if (!root) return;
  if (!scene) scene = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
  if (!scene) {
    Log::Error("Instantiate: no active scene");
    delete root;
    return;
  }
  scene->AttachDetached(root, parent);
}

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  if (!original || original->IsDestroyed()) {
    Log::Error("Instantiate: the original is missing");
    return nullptr;
  }
  CloneMap map;
  GameObject* copy = CloneTree(original, map);
  if (parent) {
    // CloneTree gave a copied child its world pose. Under a new parent the original's local values
    // are wanted instead: an original at local x = 1 below x = 10 goes back from 11 to 1.
    copy->transform()->SetLocalPosition(original->transform()->localPosition());
    copy->transform()->SetLocalRotation(original->transform()->localRotation());
    copy->transform()->SetLocalScale(original->transform()->localScale());
  }
  Scene* scene = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
  if (!scene) {
    // Nothing owns the copy until it is attached, so it has to be deleted here.
    delete copy;
    Log::Error("Instantiate: no active scene");
    return nullptr;
  }
  scene->AttachDetached(copy, parent);
  return copy;
}

// Position and rotation are world values even when a parent is given, while the scale stays the
// original's local one, relative to the new parent.
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
  if (!original || original->IsDestroyed()) {
    Log::Error("Instantiate: the original is missing");
    return nullptr;
  }
  CloneMap map;
  GameObject* copy = CloneTree(original, map);
  if (parent) copy->transform()->SetLocalScale(original->transform()->localScale());
  Scene* scene = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
  if (!scene) {
    delete copy;
    Log::Error("Instantiate: no active scene");
    return nullptr;
  }
  // Pose before attaching, so Awake and OnEnable already see it.
  if (!parent) copy->transform()->SetPositionAndRotation(position, rotation);
  scene->AttachDetached(copy, parent);
  // A world pose can be converted to a local one only once the parent is linked, so this has to
  // follow the attach.
  if (parent) copy->transform()->SetPositionAndRotation(position, rotation);
  return copy;
}

}  // namespace bt
