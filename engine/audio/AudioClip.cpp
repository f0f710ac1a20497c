/*
 * Turns the bytes of an Ogg Vorbis or WAV file, or samples made in code, into clips of 16-bit PCM,
 * and plugs that into the asset cache. A lookup by name goes through the cache to the loader
 * registered at the bottom, which reads the file and hands its bytes to one decoding routine that
 * picks the format from the content. Long Vorbis files leave that routine still encoded, to be
 * read later through the same memory callbacks used here. A damaged file becomes a silent clip
 * carrying its problem text, while a missing one stays null. A validator also runs the decoder
 * over the sound and music folders.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioInternal.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

namespace bt {

namespace audio_detail {
void ReleaseClipBuffer(AudioClip* clip);  // Audio.cpp
}

namespace {

// Longer Vorbis files are decoded while they play.
constexpr double kStreamAboveSeconds = 12.0;

using audio_detail::MemReader;

// Follows the fread contract that vorbisfile expects: it copies what is left when less than the
// request remains, and returns whole items, not bytes. With 10 bytes left, a request for 4 items
// of 4 bytes copies 10 and returns 2. The check on size avoids a division by zero.
size_t MemRead(void* ptr, size_t size, size_t n, void* src) {
  auto* r = static_cast<MemReader*>(src);
  size_t want = size * n;
  size_t left = r->size - r->pos;
  size_t got = std::min(want, left);
  std::memcpy(ptr, r->data + r->pos, got);
  r->pos += got;
  return size ? got / size : 0;
}
// The position may equal the size, since vorbisfile seeks to the end to learn the stream's length.
// A target outside 0..size returns -1 and leaves the position alone, so the subtraction in MemRead
// can't wrap around.
int MemSeek(void* src, ogg_int64_t off, int whence) {
  auto* r = static_cast<MemReader*>(src);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (ogg_int64_t)r->pos : (ogg_int64_t)r->size;
  ogg_int64_t p = base + off;
  if (p < 0 || p > (ogg_int64_t)r->size) return -1;
  r->pos = (size_t)p;
  return 0;
}
long MemTell(void* src) { return (long)static_cast<MemReader*>(src)->pos; }

// Only the string is lowercased, so the suffix must be passed in lowercase: "Jump.OGG" matches
// ".ogg".
bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
  return true;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

// Exposed to the backend, which streams from the same bytes.
namespace audio_detail {
// The null entry is the close callback: vorbisfile frees nothing of the reader, so the MemReader
// and the bytes it points to must outlive the OggVorbis_File.
ov_callbacks MemoryCallbacks() { return ov_callbacks{MemRead, MemSeek, nullptr, MemTell}; }
}

// A deviceBuffer of 0 means the backend made none for this clip, so clips that were never uploaded
// skip the call.
AudioClip::~AudioClip() {
  if (deviceBuffer) audio_detail::ReleaseClipBuffer(this);
}

std::shared_ptr<AudioClip> AudioClip::FromMemory(const std::string& name, const std::vector<uint8_t>& bytes,
                                                 std::string* error, bool allowStreaming) {
  // Lets a failing path report and return null in one statement. It frees nothing but the clip, so
  // an open Vorbis file or SDL buffer has to be released before it is called.
  auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
    if (error) *error = why;
    return nullptr;
  };
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  // The leading bytes decide the format, whatever the name's extension says. The size checks come
  // first so that memcmp stays inside a short or empty file.
  const bool looksOgg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
  const bool looksWav = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
  if (looksOgg) {
    MemReader reader{bytes.data(), bytes.size(), 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, audio_detail::MemoryCallbacks()) != 0)
      return fail("not a readable Ogg Vorbis stream");
    vorbis_info* info = ov_info(&vf, -1);
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    // ov_pcm_total gives a negative error code when the length can't be determined, and the test
    // on total catches that before the value sizes a buffer.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 || total <= 0) {
      ov_clear(&vf);
      return fail("unsupported Vorbis layout (only mono or stereo with a known length)");
    }
    clip->channels_ = info->channels;
    clip->rate_ = (int)info->rate;
    clip->frames_ = total;
    // The comparison is strict: at 44100 Hz, 529200 frames are exactly 12 seconds and are decoded
    // whole, while one frame more is streamed.
    if (allowStreaming && (double)total / info->rate > kStreamAboveSeconds) {
      // Only the headers are checked here; a fault further in the stream
      // ends that playback with one message.
      clip->streamed_ = true;
      ov_clear(&vf);
      // A copy is needed because the caller's bytes may go away as soon as this returns, as they
      // do in LoadFile.
      clip->encoded_ = bytes;
      return clip;
    }
    clip->pcm_.resize((size_t)total * info->channels);
    size_t filled = 0;
    const size_t want = clip->pcm_.size() * sizeof(int16_t);
    int section = 0;
    while (filled < want) {
      // Each call returns the number of bytes written, often fewer than asked for, hence the loop.
      // The arguments after the size ask for little-endian, 2-byte, signed samples, and the cap of
      // 65536 keeps the size within an int.
      long got = ov_read(&vf, reinterpret_cast<char*>(clip->pcm_.data()) + filled, (int)std::min<size_t>(want - filled, 1 << 16),
                         0, 2, 1, &section);
      // A hole is a gap in the data that vorbisfile can read past, so decoding goes on; other
      // negative codes end it.
      if (got == OV_HOLE) continue;
      if (got < 0) { ov_clear(&vf); return fail("damaged Vorbis data"); }
      if (got == 0) break;
      filled += (size_t)got;
    }
    ov_clear(&vf);
    // The stream may end before the announced total, so the length is taken from what was really
    // decoded: 8000 bytes of stereo are 8000 / 2 / 2 = 2000 frames. Trimming the vector to match
    // keeps it free of undecoded zeros at the end.
    clip->frames_ = (int64_t)(filled / sizeof(int16_t) / clip->channels_);
    clip->pcm_.resize((size_t)clip->frames_ * clip->channels_);
    if (clip->frames_ == 0) return fail("Vorbis stream holds no audio");
    return clip;
  }
  if (looksWav) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // The 1 makes SDL close the RWops itself, on failure as well. The loaded buffer belongs to SDL
    // and needs SDL_FreeWAV on each way out.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) return fail(std::string("unreadable WAV: ") + SDL_GetError());
    if (spec.channels < 1 || spec.channels > 2) { SDL_FreeWAV(buf); return fail("only mono or stereo WAV files are supported"); }
    SDL_AudioCVT cvt;
    // Only the sample format changes; channels and rate go in and out the same. The result is 1
    // when a conversion is needed, 0 when the data already fits and negative on error.
    int rc = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels, spec.freq);
    if (rc < 0) { SDL_FreeWAV(buf); return fail("unsupported WAV sample format"); }
    // SDL converts in place, so the buffer needs room for the largest intermediate size: 1000
    // bytes of 8-bit sound with a len_mult of 2 take 2000.
    std::vector<uint8_t> work((size_t)len * (cvt.len_mult > 0 ? cvt.len_mult : 1));
    if (len == 0) { SDL_FreeWAV(buf); return fail("WAV file holds no audio"); }  // and memcpy may not take null
    std::memcpy(work.data(), buf, len);
    SDL_FreeWAV(buf);
    cvt.buf = work.data();
    cvt.len = (int)len;
    if (rc == 1 && SDL_ConvertAudio(&cvt) != 0) return fail("WAV conversion failed");
    // len_cvt is the size after conversion. For 4000 bytes of 32-bit stereo it is 2000, which
    // gives 2000 / 2 / 2 = 500 frames.
    size_t outBytes = rc == 1 ? (size_t)cvt.len_cvt : (size_t)len;
    clip->channels_ = spec.channels;
    clip->rate_ = spec.freq;
    clip->frames_ = (int64_t)(outBytes / 2 / spec.channels);
    if (clip->frames_ == 0 || clip->rate_ <= 0) return fail("WAV file holds no audio");
    clip->pcm_.resize((size_t)clip->frames_ * spec.channels);
    std::memcpy(clip->pcm_.data(), work.data(), clip->pcm_.size() * 2);
    return clip;
  }
  return fail(bytes.empty() ? "empty file" : "neither Ogg Vorbis nor WAV");
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& name, std::string* error, bool* damaged) {
  if (damaged) *damaged = false;
  std::vector<std::string> candidates;
  if (EndsWith(name, ".ogg") || EndsWith(name, ".wav")) {
    candidates.push_back(name);
  } else {
    candidates.push_back(name + ".ogg");
    candidates.push_back(name + ".wav");
  }
  for (const auto& rel : candidates) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(Assets::PathOf(rel), bytes)) continue;
    std::string why;
    auto clip = FromMemory(name, bytes, &why);
    if (!clip) {
      if (error) *error = rel + ": " + why;
      if (damaged) *damaged = true;
    }
    // The first candidate that can be opened settles the result, even when it fails to decode: a
    // damaged jump.ogg is reported and not hidden by a jump.wav beside it.
    return clip;
  }
  if (error) *error = "no sound file " + candidates.front() + (candidates.size() > 1 ? " or .wav" : "") + " under " + Assets::Root();
  return nullptr;
}

// An incomplete last frame is dropped, so 5 samples in stereo give 2 frames. Values that aren't
// finite become 0 and the rest are clamped before scaling, which keeps the result within
// -32767..32767.
std::shared_ptr<AudioClip> AudioClip::FromSamples(const std::string& name, const std::vector<float>& samples, int channels,
                                                  int rate) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->channels_ = std::clamp(channels, 1, 2);
  clip->rate_ = rate > 0 ? rate : 44100;
  clip->frames_ = (int64_t)(samples.size() / clip->channels_);
  clip->pcm_.resize((size_t)clip->frames_ * clip->channels_);
  for (size_t i = 0; i < clip->pcm_.size(); ++i) {
    float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    clip->pcm_[i] = (int16_t)std::lround(s * 32767.0f);
  }
  return clip;
}

// frames_ stays 0, which is what makes empty() true and length() zero.
std::shared_ptr<AudioClip> AudioClip::Silent(const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->rate_ = 22050;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Find(const std::string& name) {
  std::string error;
  // A damaged file comes back from the loader as a silent clip with its problem set, so it takes
  // the second branch below; null means that no clip could be had at all.
  auto clip = Assets::Load<AudioClip>(name, &error);
  if (!clip) Log::Once(LogLevel::Warning, "audio clip " + name, "Sound '" + name + "' cannot be played (" + error + "); it stays silent");
  else if (!clip->problem.empty()) Log::Once(LogLevel::Warning, "audio clip " + name, "Sound '" + name + "': " + clip->problem);
  return clip;
}

namespace {
// An Ogg file cut short still decodes as a shorter sound; its last page then
// lacks the end-of-stream mark, which tells a truncated file from a whole one.
bool OggEndsCleanly(const std::vector<uint8_t>& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buf = ogg_sync_buffer(&sync, (long)bytes.size());
  std::memcpy(buf, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, (long)bytes.size());
  ogg_page page;
  bool eos = false;
  int r;
  // The result is 1 for a whole page, negative when bytes were skipped to find the next page, and
  // 0 when no further whole page is left. Each page overwrites eos, so the last one decides.
  while ((r = ogg_sync_pageout(&sync, &page)) != 0)
    if (r > 0) eos = ogg_page_eos(&page) != 0;
  // Bytes left over after the last whole page are a cut-off page.
  bool leftover = sync.fill > sync.returned;
  ogg_sync_clear(&sync);
  return eos && !leftover;
}

// The initialiser runs during static initialisation and exists for its side effects; the bool only
// gives it something to initialise.
[[maybe_unused]] const bool kRegistered = [] {
  Assets::RegisterLoader<AudioClip>("sound", [](const std::string& name, std::string* error) {
    bool damaged = false;
    std::string why;
    auto clip = AudioClip::LoadFile(name, &why, &damaged);
    if (!clip && damaged) {
      // Scene fields naming it report it with their place.
      auto silent = AudioClip::Silent(name);
      silent->problem = "sound file " + why + "; it plays as silence";
      return silent;
    }
    if (!clip && error) *error = why;
    return clip;
  });
  // Every sound and music file decodes, whether or not a scene names it yet.
  SceneLoader::RegisterValidator([](std::vector<std::string>& errors) {
    for (const char* dir : {"sounds", "music"}) {
      std::error_code ec;
      // The error code form doesn't throw: a folder that is absent or can't be read ends its loop
      // and adds no error.
      for (auto it = std::filesystem::recursive_directory_iterator(Assets::PathOf(dir), ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        if (ext != ".ogg" && ext != ".wav") continue;
        std::string rel = std::filesystem::relative(it->path(), Assets::PathOf("")).string();
        std::ifstream f(it->path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::string why;
        auto clip = AudioClip::FromMemory(rel, bytes, &why);
        if (!clip) errors.push_back("assets/" + rel + ": " + (why.empty() ? "cannot be decoded" : why));
        else if (ext == ".ogg" && !OggEndsCleanly(bytes)) errors.push_back("assets/" + rel + ": the file is cut short");
      }
    }
  });
  return true;
}();
}  // namespace

}  // namespace bt
