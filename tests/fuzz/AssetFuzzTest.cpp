// Damaged asset files: animation clips and controllers, sounds (OGG, WAV),
// pictures (PNG, JPEG) and meshes (OBJ). Refusals say why; what is accepted
// is played, sampled or drawn from without faults.
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/anim/AnimationAssets.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Mesh.h"
#include "engine/render/Texture.h"
#include "tests/fuzz/Mutate.h"
#include "tests/support/EngineFixture.h"

namespace bt::fuzz {
namespace {

namespace fs = std::filesystem;

// Each test here starts from valid files, damages a copy with a random generator and hands it to
// the loader. A refusal must come with an error text; an accepted result is checked for sane sizes
// and then used the way the engine would use it. Ogg and PNG data carry checksums, which are often
// recomputed after the damage so that it gets past the first check. Each test also demands that
// some inputs were accepted, since a run of nothing but refusals would leave the code behind the
// loader untried.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string s = ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// ---------------- animation files ----------------

struct AnimSeed {
  std::string name;     // asset name
  std::string display;  // file name in messages
  // Chooses the parser, and with it whether a case plays an Animator or an Animation.
  bool controller;
  std::string text;
  // The parsed form of text; the damage step takes both.
  Json doc;
};

std::vector<AnimSeed> AnimSeeds() {
  std::vector<AnimSeed> seeds;
  std::error_code ec;
  // With an error code a missing folder gives an empty list instead of an exception, and the test
  // then fails on the empty list. Subfolders aren't entered.
  for (auto& e : fs::directory_iterator(Assets::PathOf("animations"), ec)) {
    std::string file = e.path().filename().string();
    // 16 and 10 are the lengths of the two endings. The size must be greater, so that a name is
    // left once the ending is cut off.
    bool ctrl = file.size() > 16 && file.ends_with(".controller.json");
    bool clip = file.size() > 10 && file.ends_with(".clip.json");
    if (!ctrl && !clip) continue;
    AnimSeed s;
    s.name = file.substr(0, file.size() - (ctrl ? 16 : 10));
    s.display = "assets/animations/" + file;
    s.controller = ctrl;
    s.text = ReadFile(e.path().string());
    s.doc = Json::parse(s.text);
    seeds.push_back(std::move(s));
  }
  // The order of a folder listing isn't defined. Cases pick their seed by index, so sorting keeps
  // a case number tied to the same file.
  std::sort(seeds.begin(), seeds.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return seeds;
}

// Creates the objects a clip's curves name, below `root`.
void MakePaths(GameObject* root, const std::vector<AnimationCurve>& curves, Scene& scene) {
  for (auto& c : curves) {
    // An empty path means the root itself, which exists already. Damaged texts can hold very long
    // paths, and these are left out.
    if (c.path.empty() || c.path.size() > 200) continue;
    Transform* at = root->transform();
    size_t start = 0;
    // The end itself is allowed as a start, so "A/" gives one more, empty part and the walk stops
    // there.
    while (start <= c.path.size()) {
      size_t slash = c.path.find('/', start);
      std::string part = c.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // An empty part ends the walk but keeps what was made so far: "A//B" creates only A.
      if (part.empty()) break;
      // An existing child is used again, so curves for "Lid" and "Lid/Gem" meet in the same Lid.
      Transform* next = at->Find(part);
      if (!next) next = scene.CreateGameObject(part, at)->transform();
      at = next;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
}

class AnimFuzz : public bt::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Damaged files would otherwise flood the output with messages. TearDown puts the level back
    // for the tests that follow.
    Log::SetLevel(LogLevel::Off);
    bt::testing::CreateHeadlessSystems();
  }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    EngineTest::TearDown();
  }
};

// Whatever the parser accepts has to survive sampling, event collection and 30 frames of play.
// Seeds take turns by case number, so clips and controllers all get their share.
TEST_F(AnimFuzz, DamagedClipsAndControllersAreRefusedOrPlay) {
  auto seeds = AnimSeeds();
  ASSERT_FALSE(seeds.empty());
  // Words the formats know, joined below by the names and strings of the seeds. Swapping in a
  // valid word in the wrong place gets deeper into the parser than random bytes do.
  std::vector<std::string> names = {"loop", "once", "pingpong", "clamp", "position", "rotation", "scale", "active",
                                    "color", "linear", "smooth", "ease", "step", "float", "int", "bool", "trigger",
                                    "any", ">", "<", "==", "!=", "exitTime", "duration", "offset", "when"};
  for (auto& s : seeds) {
    names.push_back(s.name);
    CollectStrings(s.doc, names);
  }
  Dedupe(names);
  int accepted = 0;
  ForEachCase("animation", 1800, 51, [&](int i, Rng& r, Watchdog&) {
    const AnimSeed& seed = seeds[(size_t)i % seeds.size()];
    std::string text = DamageJsonText(seed.text, seed.doc, r, names);
    TraceInput(text);
    std::vector<std::string> errors;
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<AnimatorController> ctrl;
    if (seed.controller) ctrl = AnimationFiles::ParseController(text, seed.display, errors);
    else clip = AnimationFiles::ParseClip(text, seed.display, errors, seed.name);
    // Errors are checked even if the file was accepted.
    for (auto& e : errors) EXPECT_TRUE(NamesFileAndPlace(e, seed.display));
    if (!clip && !ctrl) {
      EXPECT_FALSE(errors.empty()) << "refused without a reason";
      return;
    }
    ++accepted;
    Scene& scene = NewScene();
    GameObject* go = scene.CreateGameObject("Animated");
    if (clip) {
      // The sample times below are made from the length, so it must be finite and not negative
      // first.
      ASSERT_TRUE(std::isfinite(clip->length) && clip->length >= 0) << clip->length;
      // Sampling and event collection at the times a long session reaches.
      std::vector<const AnimationEvent*> events;
      // At 1e6 neighbouring floats are 0.0625 apart, so adding 1/60 gives the same number back and
      // the window is empty.
      for (float t : {0.0f, clip->length * 0.5f, clip->length, 7.3f, 3600.0f, 1e6f}) {
        for (auto& c : clip->curves) (void)c.Evaluate(t);
        for (WrapMode m : {WrapMode::Once, WrapMode::Loop, WrapMode::PingPong, WrapMode::ClampForever}) {
          (void)clip->WrapTime(t, m);
          events.clear();
          clip->CollectEvents(t, t + 1.0f / 60.0f, m, events);
          // A window that runs backwards, as with a clip played in reverse.
          clip->CollectEvents(t + 0.5f, t, m, events);
        }
      }
      // The objects must exist before the clip plays, or its curves would have nothing to move.
      MakePaths(go, clip->curves, scene);
      auto* anim = go->AddComponent<Animation>();
      anim->AddClip(clip, "fuzz");
      anim->clip = clip;
      anim->Play();
    } else {
      // A controller reaches its clips through layers, states and motions, and a motion may have
      // no clip.
      for (auto& l : ctrl->layers)
        for (auto& st : l.states)
          for (auto& m : st.motions)
            if (m.clip) MakePaths(go, m.clip->curves, scene);
      auto* animator = go->AddComponent<Animator>();
      animator->SetController(ctrl);
    }
    // Null when the case is a clip; the loop below then only steps the scene.
    auto* animator = go->GetComponent<Animator>();
    for (int f = 0; f < 30; ++f) {
      if (animator && ctrl && !ctrl->parameters.empty()) {
        // One random parameter changes per frame. Its type decides the setter, and the values
        // include negative ones and, for floats, a huge one.
        const auto& p = ctrl->parameters[r.Below(ctrl->parameters.size())];
        switch (p.type) {
          case AnimatorParameter::Float: animator->SetFloat(p.name, r.Chance(10) ? 1e30f : (float)r.Below(20) - 5); break;
          case AnimatorParameter::Int: animator->SetInteger(p.name, (int)r.Below(5) - 1); break;
          case AnimatorParameter::Bool: animator->SetBool(p.name, r.Chance(50)); break;
          case AnimatorParameter::Trigger: animator->SetTrigger(p.name); break;
        }
      }
      // A half-second frame can step over several events and transitions at once.
      Step(1, r.Chance(10) ? 0.5f : 1.0f / 60.0f);
    }
    // Objects of this case must be gone before the next case builds its own.
    SceneManager::UnloadAll();
  });
  std::printf("  %d accepted\n", accepted);
  EXPECT_GT(accepted, 0);
}

// ---------------- sounds ----------------

// Ogg pages carry a CRC; damage behind a correct one reaches the decoder
// instead of stopping at the page check.
uint32_t OggCrc(const uint8_t* p, size_t n) {
  // The table is built on the first call. Ogg's checksum runs from the highest bit down, starts at
  // 0 and has no final inversion, so zlib's crc32, which the PNG code uses, would give other
  // values.
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
      table[i] = r;
    }
    made = true;
  }
  uint32_t crc = 0;
  // The top byte of the running value, mixed with the next input byte, picks the table entry.
  for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) & 0xFF) ^ p[i]];
  return crc;
}

// Pages are found by their marker at any offset instead of by adding up lengths, so a page with a
// damaged length doesn't hide those after it. The 27 bytes required are the fixed page header,
// which lets callers read up to offset 26 without a check of their own.
std::vector<size_t> OggPages(const std::vector<uint8_t>& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 27 <= b.size(); ++i)
    if (std::memcmp(&b[i], "OggS", 4) == 0) at.push_back(i);
  return at;
}

// Only audio pages get their CRC fixed: header pages (granule 0) damaged
// behind a good CRC reach faults inside libvorbis itself.
bool HeaderPage(const std::vector<uint8_t>& b, size_t p) {
  // The granule position takes bytes 6 to 13 of the page; one byte that isn't zero makes it an
  // audio page.
  for (int k = 0; k < 8; ++k)
    if (b[p + 6 + k]) return false;
  return true;
}

void FixOggCrcs(std::vector<uint8_t>& b) {
  for (size_t p : OggPages(b)) {
    if (HeaderPage(b, p)) continue;
    // Byte 26 counts the segments and the table after it holds their sizes. Two segments of 255
    // and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
    size_t segs = b[p + 26];
    // The table must lie inside the data before it is summed up, and the body before it is hashed.
    // A page that was cut short keeps its old checksum.
    if (p + 27 + segs > b.size()) continue;
    size_t len = 27 + segs;
    for (size_t s = 0; s < segs; ++s) len += b[p + 27 + s];
    if (p + len > b.size()) continue;
    // The checksum is defined over the page with its own field set to zero, so the field is
    // cleared first and then written, lowest byte first.
    std::memset(&b[p + 22], 0, 4);
    uint32_t crc = OggCrc(&b[p], len);
    for (int k = 0; k < 4; ++k) b[p + 22 + k] = (uint8_t)(crc >> (8 * k));
  }
}

// In 60 percent of the cases one field of one audio page is changed and the checksums are renewed.
// Otherwise bytes change anywhere, and the checksums are renewed in half of these, so the page
// check itself is tried too.
std::vector<uint8_t> DamageOgg(const std::vector<uint8_t>& seed, Rng& r) {
  std::vector<uint8_t> b = seed;
  auto pages = OggPages(b);
  std::vector<size_t> audio;
  for (size_t p : pages)
    if (!HeaderPage(b, p)) audio.push_back(p);
  if (!audio.empty() && r.Chance(60)) {
    size_t p = audio[r.Below(audio.size())];
    switch (r.Below(4)) {
      case 0: {  // granule position (the length of the stream comes from the last one)
        static const uint64_t kGranules[] = {0, 1, ~0ull, 1ull << 62, 0x7FFFFFFFFFFFFFFFull, 48000ull * 3600 * 24};
        uint64_t g = kGranules[r.Below(6)];
        for (int k = 0; k < 8; ++k) b[p + 6 + k] = (uint8_t)(g >> (8 * k));
        break;
      }
      case 1:  // header type flags
        b[p + 5] = (uint8_t)r.Next();
        break;
      case 2: {  // bytes of the page body (headers: channels, rate, codebooks)
        // The start is held to the last byte, so the span is at least 1 even when the segment
        // table reaches the end of the data.
        size_t from = std::min(b.size() - 1, p + 27 + b[p + 26]);
        size_t span = std::min<size_t>(300, b.size() - from);
        for (int k = 0; k < 1 + (int)r.Below(4); ++k) b[from + r.Below(span)] = (uint8_t)r.Next();
        break;
      }
      default:  // segment table
        // A page without segments would give an empty range to draw from; the maximum makes it 1.
        b[p + 27 + r.Below(std::max<size_t>(1, b[p + 26]))] = (uint8_t)r.Next();
        break;
    }
    FixOggCrcs(b);
    return b;
  }
  b = MutateBytes(b, r);
  if (r.Chance(50)) FixOggCrcs(b);
  return b;
}

// WAV numbers are stored lowest byte first. Put32 builds on this and writes its low half first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}
// Writes the plain 44-byte header and then the samples. The size after "RIFF" leaves out the first
// 8 bytes, hence 36 plus the data: 800 frames of 16-bit mono are 1600 bytes and give 1636.
std::vector<uint8_t> MakeWav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < frames * channels * (bits / 8); ++i) data.push_back((uint8_t)(i * 37));
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  Put32(b, 36 + (uint32_t)data.size());
  for (char c : std::string("WAVEfmt ")) b.push_back((uint8_t)c);
  // The size of the format block, which is the six fields that follow.
  Put32(b, 16);
  Put16(b, format);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * (bits / 8));
  Put16(b, (uint16_t)(channels * (bits / 8)));
  Put16(b, bits);
  for (char c : std::string("data")) b.push_back((uint8_t)c);
  Put32(b, (uint32_t)data.size());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::vector<uint8_t> DamageWav(const std::vector<uint8_t>& seed, Rng& r) {
  std::vector<uint8_t> b = seed;
  if (r.Chance(60)) {
    // One header field set to an edge value: sizes, format, channels, rate, bits.
    static const size_t kFields[] = {4, 20, 22, 24, 28, 32, 34, 40};
    static const uint32_t kValues[] = {0, 1, 3, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 8, 24, 64, 0xFFFE};
    // The offsets fit the 44-byte header that MakeWav writes, so the seed must come from there.
    size_t at = kFields[r.Below(8)];
    uint32_t v = kValues[r.Below(10)];
    // Sizes and rates take four bytes, the rest two. A large value is cut to fit: 0x7FFFFFFF
    // becomes 0xFFFF in the channel count.
    bool wide = at == 4 || at == 24 || at == 28 || at == 40;
    for (int k = 0; k < (wide ? 4 : 2); ++k) b[at + k] = (uint8_t)(v >> (8 * k));
    // Sometimes the file is cut as well, possibly to nothing, so that the sizes in the header
    // promise more than is there.
    if (r.Chance(30)) b.resize(r.Below(b.size()));
    return b;
  }
  return MutateBytes(b, r);
}

class SoundFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetLevel(LogLevel::Off);
    AudioConfig c;
    c.mode = AudioConfig::Mode::Loopback;
    // The test asks for samples itself with RenderSamples, so the number mixed doesn't depend on
    // Update.
    c.renderInUpdate = false;
    ASSERT_TRUE(Audio::Init(c));
  }
  void TearDown() override {
    Audio::Shutdown();
    Log::SetLevel(LogLevel::Info);
  }
  // Plays an accepted clip for a few frames from a few places.
  void Play(const std::shared_ptr<AudioClip>& clip, Rng& r) {
    // What an accepted clip has to keep: one or two channels, a positive rate and no negative
    // length.
    ASSERT_GE(clip->channels(), 1);
    ASSERT_LE(clip->channels(), 2);
    ASSERT_GT(clip->frequency(), 0);
    ASSERT_GE(clip->samples(), 0);
    if (!clip->streamed()) {
      // Samples are counted per channel. A streamed clip is left out, as it isn't decoded as a
      // whole.
      ASSERT_EQ(clip->pcm().size(), (size_t)clip->samples() * clip->channels());
    }
    AudioVoice v;
    v.SetClip(clip);
    v.Play();
    // Half of the cases seek first, either close to the end, so that play runs over it, or five
    // seconds past it.
    if (r.Chance(50)) v.SetTime(r.Chance(50) ? clip->length() * 0.9f : clip->length() + 5);
    const int rate = Audio::SampleRate();
    // Stereo room for one frame of sound and one spare sample pair: at 48000 that is 801 pairs, of
    // which 800 are asked for.
    std::vector<float> out((size_t)(rate / 60 + 1) * 2);
    for (int f = 0; f < 6; ++f) {
      Audio::Update(1.0f / 60.0f);
      ASSERT_TRUE(Audio::RenderSamples(out.data(), rate / 60));
      // Damaged input must not bring NaN or infinity into the mix.
      for (float s : out) ASSERT_TRUE(std::isfinite(s));
    }
    v.Stop();
  }
};

TEST_F(SoundFuzz, DamagedOggFilesAreRefusedOrPlay) {
  // The three smallest effects decode whole; a short music file is streamed.
  std::vector<std::pair<std::string, bool>> files = {{"sounds/case_spin_tick.ogg", false},
                                                     {"sounds/button_click.ogg", false},
                                                     {"sounds/typing_blip.ogg", false},
                                                     {"music/title.ogg", true}};
  std::vector<std::vector<uint8_t>> seeds;
  for (auto& [f, streamed] : files) {
    seeds.push_back(ReadBytes(Assets::PathOf(f)));
    ASSERT_FALSE(seeds.back().empty()) << f;
  }
  int accepted = 0, streamedSeen = 0;
  ForEachCase("ogg", 1200, 61, [&](int i, Rng& r, Watchdog&) {
    // Every fourth case would be the music file, but only those with i % 16 == 3 keep it, 75 of
    // the 1200. The others move to one of the effects, as case 7 does to 7 % 3 = 1. This needs the
    // streamed file to be the last in the list.
    size_t k = (size_t)i % seeds.size();
    // The long file is costly to copy and fix; it gets a quarter of its share.
    if (files[k].second && i % 16 != 3) k = (size_t)i % (seeds.size() - 1);
    auto bytes = DamageOgg(seeds[k], r);
    TraceInput(std::string(bytes.begin(), bytes.end()));
    std::string error;
    auto clip = AudioClip::FromMemory(files[k].first, bytes, &error);
    if (!clip) {
      EXPECT_FALSE(error.empty());
      return;
    }
    ++accepted;
    streamedSeen += clip->streamed();
    Play(clip, r);
  });
  std::printf("  %d accepted (%d streamed)\n", accepted, streamedSeen);
  EXPECT_GT(accepted, 0);
  // Makes sure the streaming path was played too, and not just whole decoding.
  EXPECT_GT(streamedSeen, 0);
}

TEST_F(SoundFuzz, DamagedWavFilesAreRefusedOrPlay) {
  // The seeds cover 8, 16, 24 and 32 bits, mono and stereo, and both format 1 (integer) and format
  // 3 (float).
  const std::vector<std::vector<uint8_t>> seeds = {MakeWav(1, 1, 22050, 16, 800), MakeWav(1, 2, 44100, 8, 500),
                                                   MakeWav(3, 1, 48000, 32, 300), MakeWav(1, 2, 8000, 24, 200)};
  int accepted = 0;
  ForEachCase("wav", 3000, 62, [&](int i, Rng& r, Watchdog&) {
    auto bytes = DamageWav(seeds[(size_t)i % seeds.size()], r);
    TraceInput(std::string(bytes.begin(), bytes.end()));
    std::string error;
    auto clip = AudioClip::FromMemory("sounds/fuzz.wav", bytes, &error);
    if (!clip) {
      EXPECT_FALSE(error.empty());
      return;
    }
    ++accepted;
    Play(clip, r);
  });
  std::printf("  %d accepted\n", accepted);
  EXPECT_GT(accepted, 0);
}

// ---------------- pictures ----------------

// PNG chunks carry a CRC too: damage behind a correct one reaches libpng's
// checks of the values (sizes, depths, palettes).
void FixPngCrcs(std::vector<uint8_t>& b) {
  // The first chunk starts after the 8-byte signature. A chunk is a length, a type, the data and a
  // checksum, so an empty one takes 12 bytes.
  size_t p = 8;
  while (p + 12 <= b.size()) {
    uint32_t len = (uint32_t)b[p] << 24 | (uint32_t)b[p + 1] << 16 | (uint32_t)b[p + 2] << 8 | b[p + 3];
    // A damaged length that points past the end stops the walk, and the chunks from there on keep
    // their old checksums. Testing len alone first keeps the sum from wrapping where size_t has 32
    // bits.
    if (len > b.size() || p + 12 + len > b.size()) break;
    // The checksum covers the 4 type bytes and the data but not the length, and is stored highest
    // byte first.
    uint32_t crc = (uint32_t)crc32(0, &b[p + 4], len + 4);
    for (int k = 0; k < 4; ++k) b[p + 8 + len + k] = (uint8_t)(crc >> (24 - 8 * k));
    p += 12 + len;
  }
}

std::vector<uint8_t> DamagePng(const std::vector<uint8_t>& seed, Rng& r) {
  std::vector<uint8_t> b = seed;
  // 33 bytes are the signature and the whole IHDR chunk, so the offsets used below exist.
  if (r.Chance(50) && b.size() > 33) {
    // IHDR: width 16..19, height 20..23, depth 24, colour type 25, interlace 28.
    static const uint32_t kSizes[] = {0, 1, 16384, 16385, 0x7FFFFFFF, 0xFFFFFFFF, 3000};
    switch (r.Below(4)) {
      case 0:
      case 1: {
        size_t at = r.Chance(50) ? 16 : 20;
        uint32_t v = kSizes[r.Below(7)];
        for (int k = 0; k < 4; ++k) b[at + k] = (uint8_t)(v >> (24 - 8 * k));
        break;
      }
      // Bytes 24 to 28 are depth, colour type, compression, filter and interlace. Small numbers
      // mix allowed values with wrong ones.
      case 2: b[24 + r.Below(5)] = (uint8_t)r.Below(20); break;
      default: b = MutateBytes(b, r); break;
    }
    FixPngCrcs(b);
    return b;
  }
  b = MutateBytes(b, r);
  if (r.Chance(60)) FixPngCrcs(b);
  return b;
}

std::vector<uint8_t> MakeJpeg(int w, int h, int subsamp) {
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)(i * 7 + i / 97);
  tjhandle tj = tjInitCompress();
  // Starting from null lets the library allocate the output, so it must be released with tjFree,
  // and only after the bytes were copied.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsamp, 80, 0);
  std::vector<uint8_t> b(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return b;
}

// Pixels are held as four bytes each. Reading the last pixel and a point close to the corner tries
// the limits of the buffer.
void CheckPicture(const Texture2D& t) {
  ASSERT_GT(t.width(), 0);
  ASSERT_GT(t.height(), 0);
  ASSERT_EQ(t.pixels().size(), (size_t)t.width() * t.height() * 4);
  (void)t.GetPixel(t.width() - 1, t.height() - 1);
  (void)t.GetPixelBilinear(0.999f, 0.001f);
}

TEST(PictureFuzz, DamagedPngAndJpegFilesAreRefusedOrRead) {
  std::vector<std::vector<uint8_t>> seeds;
  {
    Texture2D t(19, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) t.SetPixel(x, y, Color(x / 19.0f, y / 7.0f, 0.5f, (x + y) % 2 ? 1.0f : 0.25f));
    seeds.push_back(t.EncodeToPNG());
    ASSERT_FALSE(seeds.back().empty());
  }
  seeds.push_back(MakeJpeg(24, 17, TJSAMP_420));
  seeds.push_back(MakeJpeg(9, 30, TJSAMP_444));
  seeds.push_back(MakeJpeg(16, 16, TJSAMP_GRAY));
  // The seeds must load undamaged, or later refusals would say nothing about the damage.
  for (auto& s : seeds) {
    Texture2D t;
    std::string error;
    ASSERT_TRUE(t.LoadImage(s, &error)) << error;
  }
  int accepted = 0;
  ForEachCase("picture", 4000, 71, [&](int i, Rng& r, Watchdog&) {
    size_t k = (size_t)i % seeds.size();
    auto bytes = k == 0 ? DamagePng(seeds[0], r) : MutateBytes(seeds[k], r);
    // After the two marker bytes come two of length and one of precision, so height and width are
    // bytes 5 to 8 from the marker. The loop bound keeps all four inside the data. One of them is
    // set to 0x00 or 0xFF, which gives an empty or a very large side.
    if (k > 0 && r.Chance(20) && bytes.size() > 200) {
      // A JPEG frame size (SOF0 height and width) at an edge.
      for (size_t p = 2; p + 9 < bytes.size(); ++p)
        if (bytes[p] == 0xFF && (bytes[p + 1] == 0xC0 || bytes[p + 1] == 0xC2)) {
          bytes[p + 5 + r.Below(4)] = r.Chance(50) ? 0xFF : 0x00;
          break;
        }
    }
    TraceInput(std::string(bytes.begin(), bytes.end()));
    Texture2D t;
    std::string error;
    if (!t.LoadImage(bytes, &error)) {
      EXPECT_FALSE(error.empty());
      return;
    }
    ++accepted;
    CheckPicture(t);
  });
  std::printf("  %d accepted\n", accepted);
  EXPECT_GT(accepted, 0);
}

// ---------------- meshes ----------------

TEST(MeshFuzz, DamagedObjTextIsRefusedOrGivesAValidMesh) {
  // The faces use each way to write a corner: v/vt/vn, v/vt, v//vn and the vertex alone. Negative
  // numbers count back from the latest vertex, so with five vertices -5 is the first.
  const std::string seed =
      "# a box corner\no corner\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "vn 0 0 -1\nvn 0 1 0\ng side\nf 1/1/1 2/2/1 3/3/1 4/4/1\nf -5/1 -4/2 -1/3\nf 1//2 5//2 2//2\ns off\n"
      "usemtl wood\nf 4 3 5\n";
  // Lines at the limits: index 0, indices past either end, numbers just outside 32 bits, a value
  // too large for a float, faces with two corners or the same corner three times.
  const std::vector<std::string> lines = {"v 1e39 0 0\n", "v nan nan nan\n", "f 0 1 2\n", "f 1 2\n",
                                          "f 99999999999 1 2\n", "f -99 1 2\n", "f 1/99/1 2 3\n",
                                          "f 1//99 2 3\n", "vt 2\n", "vn\n", "f 1/ 2/ 3/\n", "f a b c\n",
                                          "v 1 2\n", "f -1 -2 -3 -4 -5 -6 -7 -8\n", "f 1 1 1\n",
                                          "f 2147483648 1 2\n", "f -2147483649 1 2\n"};
  int accepted = 0;
  ForEachCase("obj", 6000, 81, [&](int, Rng& r, Watchdog&) {
    std::string text = seed;
    int edits = 1 + (int)r.Below(3);
    for (int e = 0; e < edits; ++e) {
      if (r.Chance(50)) {
        // The line goes in after a line break, so it stays whole unless a later edit changes it.
        size_t at = text.find('\n', r.Below(text.size()));
        text.insert(at == std::string::npos ? text.size() : at + 1, r.Pick(lines));
      } else {
        text = MutateBytes(text, r, 2);
      }
    }
    TraceInput(text);
    std::string error;
    auto mesh = Mesh::FromOBJ(text, &error);
    if (!mesh) {
      EXPECT_FALSE(error.empty());
      return;
    }
    ++accepted;
    // Drawing would read outside the vertex data with an index at or above the count.
    for (uint32_t idx : mesh->triangles()) ASSERT_LT(idx, (uint32_t)mesh->vertexCount());
    EXPECT_EQ(mesh->triangles().size() % 3, 0u);
    EXPECT_TRUE(mesh->Valid());
    // These must also cope with faces without area, such as "f 1 1 1", which have no direction to
    // take a normal from.
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
  });
  std::printf("  %d accepted\n", accepted);
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace bt::fuzz
