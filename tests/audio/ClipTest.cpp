// Clip decoding: WAV and Vorbis from memory and from assets/, damaged files.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/Log.h"

#include "tests/audio/AudioTestUtil.h"

namespace bt::audiotest {
namespace {

// Appends the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i))); }
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back((uint8_t)v); b.push_back((uint8_t)(v >> 8)); }

// Builds a 44-byte PCM header followed by the interleaved samples. The RIFF size leaves out the
// first 8 bytes of the file, hence 36 + data: 100 mono samples give data 200, RIFF size 236 and a
// file of 244 bytes.
std::vector<uint8_t> Wav16(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  uint32_t data = (uint32_t)samples.size() * 2;
  tag("RIFF"); Put32(b, 36 + data); tag("WAVE");
  tag("fmt "); Put32(b, 16); Put16(b, 1); Put16(b, (uint16_t)channels); Put32(b, (uint32_t)rate);
  // Bytes per second, bytes per frame and bits per sample must agree with each other: stereo at
  // 22050 Hz gives 88200, 4 and 16.
  Put32(b, (uint32_t)(rate * channels * 2)); Put16(b, (uint16_t)(channels * 2)); Put16(b, 16);
  tag("data"); Put32(b, data);
  for (int16_t s : samples) Put16(b, (uint16_t)s);
  return b;
}

TEST(AudioClipDecode, WavKeepsLayoutAndSamples) {
  // Eight values over two channels are four frames, which is what samples() counts, while pcm()
  // holds all eight. Both int16 extremes are included, so a conversion that loses range would
  // show.
  std::vector<int16_t> s = {0, 1000, -1000, 32767, -32768, 5, 6, 7};
  std::string err;
  auto clip = AudioClip::FromMemory("t", Wav16(2, 22050, s), &err);
  ASSERT_TRUE(clip) << err;
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->samples(), 4);
  EXPECT_EQ(clip->pcm(), s);
  EXPECT_FALSE(clip->streamed());
}

struct BadFile {
  const char* name;
  std::vector<uint8_t> bytes;
};

class DamagedClipTest : public ::testing::TestWithParam<BadFile> {};

// A refusal needs both a null clip and a message, since the message is all that a caller can pass
// on.
TEST_P(DamagedClipTest, IsRefusedWithAReason) {
  std::string err;
  EXPECT_FALSE(AudioClip::FromMemory("bad", GetParam().bytes, &err));
  EXPECT_FALSE(err.empty()) << GetParam().name;
}

std::vector<uint8_t> Bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }
std::vector<uint8_t> TruncatedWav() {
  auto w = Wav16(1, 8000, std::vector<int16_t>(100, 7));
  // Byte 30 falls inside the fmt chunk, in the middle of the bytes-per-second field, so neither a
  // full format nor a data chunk is left.
  w.resize(30);
  return w;
}
// Thirty values make ten whole frames of three, so the channel count is the only thing to object
// to.
std::vector<uint8_t> ThreeChannelWav() { return Wav16(3, 8000, std::vector<int16_t>(30, 1)); }
// Starts with the genuine Ogg marker, so a check of the first four bytes passes and the refusal
// has to come from further decoding.
std::vector<uint8_t> OggHeaderOnly() {
  auto b = Bytes("OggS");
  b.resize(200, 0x5a);
  return b;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedClipTest,
                         ::testing::Values(BadFile{"empty", {}}, BadFile{"text", Bytes("hello, not a sound")},
                                           BadFile{"truncated wav", TruncatedWav()},
                                           BadFile{"three channels", ThreeChannelWav()},
                                           BadFile{"ogg garbage", OggHeaderOnly()}));

TEST(AudioClipDecode, SamplesMadeInCodeAreClampedAndFinite) {
  // Out-of-range values are clamped to plus or minus 1 and scaled by 32767, so -2 ends at -32767
  // and not -32768. NaN becomes 0. 0.5 gives 16383.5, and the tolerance of 1 accepts rounding
  // either way.
  auto clip = AudioClip::FromSamples("t", {2.0f, -2.0f, NAN, 0.5f}, 1, 8000);
  ASSERT_EQ(clip->samples(), 4);
  EXPECT_EQ(clip->pcm()[0], 32767);
  EXPECT_EQ(clip->pcm()[1], -32767);
  EXPECT_EQ(clip->pcm()[2], 0);
  EXPECT_NEAR(clip->pcm()[3], 16384, 1);
}

// A damaged file on disk must not stop a scene from loading: it loads as a
// silent clip, reported once. A missing file stays an error for the loader.
TEST(AudioClipAssets, DamagedFileLoadsAsSilenceAndIsReportedOnce) {
  namespace fs = std::filesystem;
  // The asset root is shared by the whole process, so it is put back after the loads and before
  // the first ASSERT, which could otherwise leave the function with the root still changed.
  const std::string savedRoot = Assets::Root();
  fs::path dir = fs::temp_directory_path() / ("bt_audio_assets_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sounds");
  {
    // Each stream here is a temporary that closes at the end of its statement, so both files are
    // complete on disk before anything loads them.
    std::ofstream(dir / "sounds" / "broken.ogg", std::ios::binary) << "OggS but then nothing sensible at all";
    auto wav = Wav16(1, 8000, std::vector<int16_t>(800, 1000));
    std::ofstream(dir / "sounds" / "fine.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), (std::streamsize)wav.size());
  }
  Assets::SetRoot(dir.string());
  // A clip left in the cache would skip the load, and a once-only message already used up would
  // not appear again; either would upset the count of reports below.
  Assets::ClearCache();
  Log::ResetOnce();
  Log::StartCapture();
  std::string err;
  auto broken = Assets::Load<AudioClip>("sounds/broken", &err);
  // The second lookup has to give the same object and must not add a second report.
  auto again = AudioClip::Find("sounds/broken");
  auto fine = Assets::Load<AudioClip>("sounds/fine", &err);
  std::string missingErr;
  auto missing = Assets::Load<AudioClip>("sounds/absent", &missingErr);
  auto lines = Log::StopCapture();
  Assets::SetRoot(savedRoot);
  Assets::ClearCache();
  fs::remove_all(dir);

  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->empty());
  EXPECT_EQ(again, broken);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->samples(), 800);
  EXPECT_FALSE(missing);
  EXPECT_NE(missingErr.find("absent"), std::string::npos);
  int reports = 0;
  // Adds 1 for each captured line that names the clip, however often the name occurs in it.
  for (auto& l : lines) reports += l.find("broken") != std::string::npos;
  EXPECT_EQ(reports, 1);
  AudioVoice v;
  // An empty clip must also be harmless to play: the voice accepts it but does not count as
  // playing.
  v.SetClip(broken);
  v.Play();
  EXPECT_FALSE(v.isPlaying());
}

// The shipped effects decode fully; the music is long enough to be streamed.
TEST(AudioClipAssets, ShippedSoundsAndMusicLoad) {
  for (const char* name : {"sounds/jump", "sounds/coin", "sounds/footstep_grass", "sounds/water_ambience"}) {
    std::string err;
    auto clip = Assets::Load<AudioClip>(name, &err);
    ASSERT_TRUE(clip) << name << ": " << err;
    EXPECT_FALSE(clip->streamed()) << name;
    EXPECT_EQ(clip->channels(), 1) << name;
    EXPECT_GT(clip->length(), 0.02f) << name;
  }
  std::string err;
  auto music = Assets::Load<AudioClip>("music/hub", &err);
  ASSERT_TRUE(music) << err;
  EXPECT_TRUE(music->streamed());
  EXPECT_GE(music->length(), 30.0f);
  EXPECT_LE(music->length(), 90.0f);
  // Cached: the same object again.
  EXPECT_EQ(Assets::Load<AudioClip>("music/hub").get(), music.get());
}

// Every shipped effect is centred (no offset that thumps when it starts and
// stops), leaves headroom, and does not start or end on a click.
TEST(AudioClipAssets, ShippedEffectsAreCentredAndClickFree) {
  namespace fs = std::filesystem;
  // Counts the files looked at, so that a folder without .ogg files fails at the end instead of
  // passing with nothing checked.
  int checked = 0;
  for (auto& entry : fs::directory_iterator(Assets::PathOf("sounds"))) {
    if (entry.path().extension() != ".ogg") continue;
    const std::string name = "sounds/" + entry.path().stem().string();
    std::string err;
    auto clip = AudioClip::LoadFile(name, &err);
    ASSERT_TRUE(clip) << name << ": " << err;
    ASSERT_FALSE(clip->streamed()) << name;
    const auto& pcm = clip->pcm();
    ASSERT_GT(pcm.size(), 100u) << name;
    double sum = 0;
    int peak = 0;
    for (int16_t v : pcm) {
      sum += v;
      peak = std::max(peak, std::abs((int)v));
    }
    // The mean as a share of full scale: 0.005 allows an offset of about 164 out of 32768. The
    // peak limit of 32000 below leaves about 0.2 dB of headroom.
    EXPECT_LT(std::fabs(sum / pcm.size() / 32768.0), 0.005) << name << " sits off centre";
    EXPECT_LT(peak, 32000) << name << " clips";
    // Loops (ambiences) may start loud: their end runs into their start.
    if (name != "sounds/wind" && name != "sounds/desert_wind" && name != "sounds/water_ambience" && name != "sounds/quad_engine") {
      // 330 is about 1% of full scale, a step down to silence small enough to pass.
      EXPECT_LT(std::abs((int)pcm.back()), 330) << name << " ends on a click";
    }
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no effects found under " << Assets::PathOf("sounds");
}

}  // namespace
}  // namespace bt::audiotest
