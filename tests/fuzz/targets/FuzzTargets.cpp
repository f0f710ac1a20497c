/*
 * Feeds a raw block of bytes to one loader or parser at a time and reports with a bool whether the
 * input was accepted. Targets() pairs each function with a name, and FindTarget looks one up
 * there. Targets that build objects call FreshEngine first, make the result part of the active
 * scene, step a few headless frames and unload; the others call a parser directly. The engine
 * systems and a scratch folder are kept in function statics between inputs. A refused input is an
 * ordinary false, while the achievements and news targets trap when output breaks a rule, which
 * ends the process.
 */
#include "tests/fuzz/targets/FuzzTargets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationAssets.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/InputInternal.h"
#include "engine/io/Record.h"
#include "engine/io/Settings.h"
#include "engine/core/Mesh.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "game/meta/LoadNews.h"
#include "game/save/SaveData.h"
#include "game/services/AchievementService.h"
#include "game/text/LanguageManager.h"

namespace bt::fuzz {
namespace {

// The length comes from n, so zero bytes inside the input stay in the text instead of ending it.
std::string Text(const uint8_t* d, size_t n) { return std::string(reinterpret_cast<const char*>(d), n); }

// Owns the systems between inputs. The engine is handed plain pointers to them, so FreshEngine
// must unregister each one before this list is cleared.
std::vector<std::unique_ptr<EngineSystem>>& Systems() {
  static std::vector<std::unique_ptr<EngineSystem>> s;
  return s;
}

// A private folder for the targets that read files (settings, language).
const std::string& WorkDir() {
  static const std::string dir = [] {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. If it
    // fails, the files go straight into /tmp.
    std::string t = (std::filesystem::temp_directory_path() / "bt_fuzz_XXXXXX").string();
    if (!::mkdtemp(t.data())) return std::string("/tmp");
    return t;
  }();
  return dir;
}

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// target opens the path. Opening also truncates, so nothing of a longer earlier input remains.
void WriteFile(const std::string& path, const uint8_t* d, size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d), (std::streamsize)n);
}

void RunFrames(int n) {
  for (int i = 0; i < n; ++i) Engine::Frame(1.0f / 60.0f, false);
}

// A fresh engine per input, so one input's settings never reach the next.
void FreshEngine() {
  // Scenes go first, while the systems their objects may use still exist.
  SceneManager::UnloadAll();
  Engine::ResetForTests();
  Log::ResetOnce();
  Log::ClearErrors();
  for (auto& s : Systems()) {
    // Shut down and unregister while the pointer is still valid; the objects themselves die in the
    // clear below.
    s->Shutdown();
    Engine::RemoveSystem(s.get());
  }
  Systems().clear();
  AppOptions o;
  o.headless = true;
  App::SetOptions(o);
  Engine::SetHeadless(true);
  std::string err;
  SystemRegistry::CreateAll(o, Systems(), &err);
}

// A scene that loads with some errors still runs its frames, but the result is true only when
// there were none.
bool SceneTarget(const uint8_t* d, size_t n) {
  FreshEngine();
  std::vector<std::string> errors;
  auto scene = SceneLoader::LoadText(Text(d, n), "fuzz", errors);
  if (!scene) return false;
  SceneManager::SetActiveScene(std::move(scene));
  RunFrames(3);
  SceneManager::UnloadAll();
  return errors.empty();
}

bool PrefabTarget(const uint8_t* d, size_t n) {
  FreshEngine();
  Json j;
  if (!ParseJsonText(Text(d, n), "assets/prefabs/fuzz.json", j, nullptr)) return false;
  std::vector<std::string> errors;
  LoadContext ctx;
  ctx.file = "assets/prefabs/fuzz.json";
  ctx.errors = &errors;
  std::unique_ptr<GameObject> root(SceneLoader::BuildObject(j, ctx, nullptr, nullptr));
  if (!root) return false;
  // Fixups are resolved once the whole tree is built and its root is known, since a path may name
  // an object that comes later in the file.
  ctx.root = root->transform();
  ctx.ResolveFixups();
  std::vector<std::string> sceneErrors;
  auto scene = SceneLoader::LoadText(
      R"({"objects": [{"name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 40], "components": [{"type": "BoxCollider"}]}]})",
      "ground", sceneErrors);
  SceneManager::SetActiveScene(std::move(scene));
  // Two copies are made from the one template. The template belongs to root, not to the scene, and
  // is freed on return, after the copies have been unloaded.
  Instantiate(root.get(), Vector3(0, 1, 0), Quaternion::identity(), nullptr);
  Instantiate(root.get(), Vector3(3, 1, 0), Quaternion::identity(), nullptr);
  RunFrames(3);
  SceneManager::UnloadAll();
  return errors.empty();
}

bool ReplayTarget(const uint8_t* d, size_t n) {
  std::vector<input::ReplayEvent> events;
  std::string error;
  return input::ParseReplay(Text(d, n), "fuzz.json", events, &error);
}

bool SettingsTarget(const uint8_t* d, size_t n) {
  const std::string path = WorkDir() + "/settings.json";
  // The path is the same for each input, so a backup left by an earlier one could otherwise be
  // read in place of this file.
  std::filesystem::remove(path + ".bak");
  WriteFile(path, d, n);
  Settings::SetFile(path);
  // Only a read of the main file counts as accepted; any other source means the input itself was
  // not used.
  bool ok = Settings::Load() == Settings::Source::Main;
  Settings::GetString("data.json");
  // A save syncs to disk: only for what was read, or the run crawls.
  if (ok) {
    Settings::SetInt("fuzz", 1);
    Settings::Save();
    Settings::Load();
  }
  // Settings are shared by the whole process, so they are reset whether or not the load worked.
  Settings::ResetForTests();
  return ok;
}

bool RecordTarget(const uint8_t* d, size_t n) {
  SaveFile f;
  std::string error;
  if (!FromJson(Text(d, n), f, &error)) return false;
  // What the game writes back, it must read again.
  std::string again = ToJson(f);
  SaveFile g;
  // The second text is compared with the first, not with the input, whose spacing may differ.
  return FromJson(again, g, &error) && ToJson(g) == again;
}

bool LanguageTarget(const uint8_t* d, size_t n) {
  const std::string path = WorkDir() + "/language.xml";
  WriteFile(path, d, n);
  std::vector<std::string> errors, keys;
  LanguageManager::ValidateFile(path, nullptr, errors, &keys);
  return errors.empty();
}

bool PictureTarget(const uint8_t* d, size_t n) {
  Texture2D t;
  std::string error;
  return t.LoadImage(std::vector<uint8_t>(d, d + n), &error);
}

// The same bytes are tried under both names, and the second attempt runs even if the first
// succeeded.
bool SoundTarget(const uint8_t* d, size_t n) {
  std::string error;
  auto clip = AudioClip::FromMemory("sounds/fuzz.ogg", std::vector<uint8_t>(d, d + n), &error);
  if (clip) clip->length();
  auto wav = AudioClip::FromMemory("sounds/fuzz.wav", std::vector<uint8_t>(d, d + n), &error);
  if (wav) wav->length();
  return clip || wav;
}

bool MeshTarget(const uint8_t* d, size_t n) {
  std::string error;
  auto m = Mesh::FromOBJ(Text(d, n), &error);
  if (m) m->RecalculateBounds();
  // The same bytes as a mesh built of parts (*.obj.json).
  auto parts = Mesh::FromParts(Text(d, n), &error);
  if (parts) parts->RecalculateBounds();
  return m != nullptr || parts != nullptr;
}

// An object with a few named children for the curves' paths to find.
GameObject* AnimatedObject() {
  // The returned object belongs to the active scene, so callers must not use it after UnloadAll.
  // They also check for null.
  std::vector<std::string> errors;
  SceneManager::SetActiveScene(SceneLoader::LoadText(
      R"({"objects": [{"name": "Fuzz", "children": [{"name": "Model", "components": [{"type": "MeshRenderer", "mesh": "cube"}],
          "children": [{"name": "Head"}, {"name": "Hat"}]}]}]})",
      "fuzz", errors));
  return FindObject("Fuzz");
}

// True means a clip was produced, even if errors were collected on the way, unlike the scene
// target.
bool ClipTarget(const uint8_t* d, size_t n) {
  FreshEngine();
  std::vector<std::string> errors;
  auto clip = AnimationFiles::ParseClip(Text(d, n), "assets/animations/fuzz.clip.json", errors, "fuzz");
  if (!clip) return false;
  if (GameObject* go = AnimatedObject()) {
    auto* a = go->AddComponent<Animation>();
    a->AddClip(clip, "fuzz");
    a->clip = clip;
    a->Play();
    RunFrames(4);
  }
  SceneManager::UnloadAll();
  return true;
}

bool ControllerTarget(const uint8_t* d, size_t n) {
  FreshEngine();
  std::vector<std::string> errors;
  auto ctl = AnimationFiles::ParseController(Text(d, n), "assets/animations/fuzz.controller.json", errors);
  if (!ctl) return false;
  if (GameObject* go = AnimatedObject()) {
    auto* a = go->AddComponent<Animator>();
    a->SetController(ctl);
    RunFrames(4);
  }
  SceneManager::UnloadAll();
  return true;
}

bool MaterialTarget(const uint8_t* d, size_t n) {
  std::string error;
  return Material::FromJsonText(Text(d, n), "materials/fuzz.json", &error) != nullptr;
}

bool PhysicMaterialTarget(const uint8_t* d, size_t n) {
  std::string error;
  return PhysicMaterial::FromJsonText(Text(d, n), "physics_materials/fuzz.json", &error) != nullptr;
}

// A snapshot is asked for by name (scene fields, the water volume).
bool MixerSnapshotTarget(const uint8_t* d, size_t n) {
  std::string error;
  return Assets::Load<AudioMixerSnapshot>(Text(d, n), &error) != nullptr;
}

bool AchievementsTarget(const uint8_t* d, size_t n) {
  std::map<std::string, AchievementState> states;
  std::string error;
  if (!AchievementService::Decode(Text(d, n), states, &error)) return false;
  // What the game writes back, it must read again unchanged.
  const std::string again = AchievementService::Encode(states);
  std::map<std::string, AchievementState> back;
  // Comparing encoded texts checks the states without needing to compare them field by field.
  if (!AchievementService::Decode(again, back, &error) || AchievementService::Encode(back) != again) __builtin_trap();
  return true;
}

// Downloaded text goes straight into a label: what comes out must be whole
// UTF-8 without control bytes other than line ends and tabs, and cleaning it
// again must change nothing.
bool NewsTextTarget(const uint8_t* d, size_t n) {
  const std::string out = LoadNews::CleanText(Text(d, n));
  for (size_t i = 0; i < out.size();) {
    const unsigned char c = (unsigned char)out[i];
    if (c < 0x20 && c != '\n' && c != '\t') __builtin_trap();
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4
    // is 0xE, so 3. A stray continuation byte such as 0x80 matches nothing and gives 0.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // This must come before the loop below, which would read past the end if the last sequence
    // were cut short.
    if (len == 0 || i + len > out.size()) __builtin_trap();
    for (size_t k = 1; k < len; ++k)
      if (((unsigned char)out[i + k] >> 6) != 0x2) __builtin_trap();
    i += len;
  }
  if (LoadNews::CleanText(out) != out) __builtin_trap();
  return out.size() == n;  // nothing was replaced or dropped
}

}  // namespace

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Log::SetLevel(LogLevel::Off);  // every damaged input is complained about
  Settings::ResetForTests();
  Engine::SetHeadless(true);
}

const std::vector<Target>& Targets() {
  // Built once and never changed, so the pointers FindTarget returns stay valid until the program
  // exits.
  static const std::vector<Target> targets = {
      {"scene", SceneTarget, {"scenes"}, ".json", ""},
      {"prefab", PrefabTarget, {"prefabs"}, ".json", ""},
      {"replay", ReplayTarget, {}, ".json", ""},
      {"settings", SettingsTarget, {}, "", ""},
      {"record", RecordTarget, {}, "", ""},
      {"language", LanguageTarget, {"Languages"}, ".xml", ""},
      {"picture", PictureTarget, {"textures"}, ".png", "texture"},
      {"sound", SoundTarget, {"sounds"}, ".ogg", "sound"},
      {"mesh", MeshTarget, {"meshes"}, ".obj", "mesh"},
      {"clip", ClipTarget, {}, "", "animation clip"},
      {"controller", ControllerTarget, {}, "", "animator controller"},
      {"material", MaterialTarget, {"materials"}, ".json", "material"},
      {"physic_material", PhysicMaterialTarget, {"physics_materials"}, ".json", "physic material"},
      {"mixer_snapshot", MixerSnapshotTarget, {}, "", "mixer snapshot"},
      {"achievements", AchievementsTarget, {}, "", ""},
      {"news_text", NewsTextTarget, {}, "", ""},
  };
  return targets;
}

// The match is exact, including case; an unknown name gives null, which the caller must check.
const Target* FindTarget(const std::string& name) {
  for (auto& t : Targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace bt::fuzz
