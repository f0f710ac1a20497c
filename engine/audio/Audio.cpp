/*
 * Plays voices through OpenAL on the default device, on a loopback device that renders into
 * memory, or on no device at all, in which case a clock stands in for the sound. Init opens an
 * output, Play gives a voice a pooled source, and Update, called once a frame, blends the mix,
 * refills streams, ends finished voices and pushes gain, pitch and position to OpenAL. They share
 * one BackendState, reached through B(), whose generation number tells whether a stored OpenAL
 * handle belongs to the open device. Shutdown hands positions back to the voices, so a later Init
 * can pick them up where they were. The shared state has no lock, so these calls belong on one
 * thread.
 */
#include "engine/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <deque>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioInternal.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/core/Log.h"
#include "engine/core/StaticReset.h"
#include "engine/io/Settings.h"

namespace bt {

namespace audio_detail {
void ReleaseClipBuffer(AudioClip* clip);
}  // namespace audio_detail

namespace {

// Six buffers of 8192 frames hold 49152 frames, about 1.02 s at 48 kHz; a stream keeps sounding
// through a frame hitch shorter than that.
constexpr int kStreamBuffers = 6;
constexpr int kStreamChunkFrames = 8192;
constexpr int kRenderChunkFrames = 1024;  // streams are refilled between chunks

// A source and its low-pass filter travel as a pair, so a reused source keeps its own filter. The
// filter stays 0 when EFX is missing.
struct Slot {
  ALuint source = 0;
  ALuint filter = 0;
};

struct BackendState {
  AudioBackend kind = AudioBackend::Off;
  bool initialised = false;
  AudioConfig config;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // Goes up on every successful open and on every close of a live device. Buffers and sources
  // stamped with another value belong to a destroyed context and must not be passed to OpenAL.
  uint32_t generation = 1;
  int rate = 48000;
  bool efx = false;
  bool hasRadius = false;
  bool hasSpatialize = false;
  bool hasDisconnect = false;
  LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  LPALCDEVICEPAUSESOFT devicePause = nullptr;
  LPALCDEVICERESUMESOFT deviceResume = nullptr;
  LPALDEFERUPDATESSOFT deferUpdates = nullptr;
  LPALPROCESSUPDATESSOFT processUpdates = nullptr;
  LPALGENFILTERS genFilters = nullptr;
  LPALDELETEFILTERS deleteFilters = nullptr;
  LPALFILTERI filteri = nullptr;
  LPALFILTERF filterf = nullptr;

  // Idle sources kept for reuse; a source in use by a voice is not in this list, which is why
  // Shutdown releases the voices first.
  std::vector<Slot> freeSlots;
  // Not owned. Each state stores its own position in this list, so a voice can be removed without
  // a search.
  std::vector<AudioVoice::State*> voices;
  // Clips whose deviceBuffer must be deleted before the context goes. These are raw pointers, so a
  // clip has to leave the list through ReleaseClipBuffer before it dies.
  std::vector<AudioClip*> clipsWithBuffers;
  std::vector<float> scratch;
  // The fraction of a frame that Update could not render yet, carried into the next call.
  double renderDebt = 0;
  // Sum over both channels, while meterFrames counts stereo frames; ReadMixMeter divides by twice
  // the frames for that reason.
  double meterSumSq = 0;
  int64_t meterFrames = 0;
  float meterPeak = 0;

  Vector3 listenerPos;
  Quaternion listenerRot;
  float listenerVolume = 1;
  bool muteOnFocusLoss = true;
  bool focused = true;
  bool suspended = false;

  // Indexed by the MixerGroup value, with Master at 1. The user's volumes stay apart from the
  // snapshot mix below, so a snapshot change never overwrites them.
  float groupVolume[4] = {1, 1, 1, 1};
  // A blend runs from mixFrom to mixTo; mix is the present result and the one the gain functions
  // read.
  AudioMixerSnapshot::GroupSettings mixFrom[4], mixTo[4], mix[4];
  float mixElapsed = 0, mixDuration = 0;
  bool mixBlending = false;
};

BackendState& B() {
  // Never destroyed: voices in static objects may outlive any exit order.
  static BackendState* b = new BackendState();
  return *b;
}

// The context is the one test for an open output: the open functions set it last and Shutdown
// clears it.
bool Live() { return B().context != nullptr; }

std::shared_ptr<AudioMixerSnapshot> MakeSnapshot(const char* name, bool underwater) {
  auto s = std::make_shared<AudioMixerSnapshot>();
  s->name = name;
  if (underwater) {
    // Muffled and a little quieter: a low-pass whose knee sits near 800 Hz,
    // and a dip of about 5 dB on the effects.
    s->groups[(int)MixerGroup::Effects].gain = 0.55f;
    // As a filter gain, 0.025 is about -32 dB for the high frequencies.
    s->groups[(int)MixerGroup::Effects].gainHF = 0.025f;
  }
  return s;
}
std::shared_ptr<AudioMixerSnapshot>& NormalSnapshot() {
  static auto s = MakeSnapshot("normal", false);
  return s;
}
std::shared_ptr<AudioMixerSnapshot>& UnderwaterSnapshot() {
  static auto s = MakeSnapshot("underwater", true);
  return s;
}

// alGetError also clears the error, so a later check does not report it again. The log key holds
// the place's name, so each place is logged once.
void CheckAl(const char* what) {
  ALenum e = alGetError();
  if (e != AL_NO_ERROR) Log::Once(LogLevel::Warning, Cat("al error ", what), Cat("OpenAL error ", (int)e, " in ", what));
}

}  // namespace

// ---------------------------------------------------------------- voices ----

struct AudioVoice::State {
  AudioVoice* owner = nullptr;
  size_t index = 0;  // in BackendState::voices
  std::shared_ptr<AudioClip> clip;
  enum class Phase { Stopped, Playing, Paused } phase = Phase::Stopped;
  // Used while stopped: SetTime stores the position here and the next Play starts from it.
  // EndVoice puts it back to 0.
  double startOffset = 0;  // where Play starts (seconds)
  // Taken up by Update when a voice gets a source late, and moved on by the frame time while it
  // has none.
  double virtualTime = 0;  // position when no device plays the voice
  bool hasSlot = false;
  Slot slot;
  uint32_t generation = 0;
  // Worked out for voices without a source too, so it can be read with no device open.
  float effectiveGain = 0;
  // The high-frequency gain last sent to the source. Real values lie in 0 to 1, so -1 makes the
  // next ApplyParams set the filter whatever the mix is.
  float appliedHF = -1;

  // Streaming
  audio_detail::MemReader reader;
  OggVorbis_File vf{};
  bool vfOpen = false;
  ALuint buffers[kStreamBuffers] = {};
  std::vector<ALuint> freeBuffers;
  // Mirrors the source's buffer queue in the same order; StreamTime depends on the two staying in
  // step.
  std::deque<std::pair<int64_t, int>> queued;  // (first clip frame, frame count)
  // The clip frame the decoder delivers next, which runs ahead of what is heard by the queued
  // buffers.
  int64_t decodePos = 0;
  // The decoder will deliver nothing more, but buffers already queued may still be playing.
  bool streamDone = false;
  std::vector<int16_t> decodeBuf;
};

namespace {

using VState = AudioVoice::State;

ALenum FormatOf(const AudioClip& c) { return c.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

// Returns the clip's device buffer, uploading the samples on first use with this device; later
// voices share it. Returns 0 on failure, with nothing stored on the clip, so the next call tries
// again.
ALuint BufferFor(AudioClip& clip) {
  BackendState& b = B();
  if (clip.deviceBuffer && clip.deviceGeneration == b.generation) return clip.deviceBuffer;
  ALuint buf = 0;
  // Clears any older error, so the check below speaks of alGenBuffers alone.
  alGetError();
  alGenBuffers(1, &buf);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(buf, FormatOf(clip), clip.pcm().data(), (ALsizei)(clip.pcm().size() * sizeof(int16_t)), clip.frequency());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buf);
    Log::Once(LogLevel::Warning, "al buffer " + clip.name, "Sound '" + clip.name + "' could not be handed to the device");
    return 0;
  }
  clip.deviceBuffer = buf;
  clip.deviceGeneration = b.generation;
  b.clipsWithBuffers.push_back(&clip);
  return buf;
}

// Gives the voice a source from the pool, or a new one when the pool is empty. Returns false
// without a device or when OpenAL has no more sources; the caller then leaves the voice to the
// clock in Update.
bool AcquireSlot(VState& s) {
  BackendState& b = B();
  if (!Live()) return false;
  if (s.hasSlot && s.generation == b.generation) return true;
  Slot slot;
  if (!b.freeSlots.empty()) {
    slot = b.freeSlots.back();
    b.freeSlots.pop_back();
  } else {
    alGetError();
    alGenSources(1, &slot.source);
    if (alGetError() != AL_NO_ERROR) {
      Log::Once(LogLevel::Warning, "al sources", "Out of sound sources; further sounds play silently");
      return false;
    }
    if (b.efx) b.genFilters(1, &slot.filter);
    // ApplyParams works out positions in the listener's frame and the distance gain by itself, so
    // the source is relative to the listener and has no rolloff. Both settings survive pooling, so
    // new sources alone need them.
    alSourcei(slot.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(slot.source, AL_ROLLOFF_FACTOR, 0.0f);
  }
  s.slot = slot;
  s.hasSlot = true;
  s.generation = b.generation;
  s.appliedHF = -1;
  if (b.efx) alSourcei(slot.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
  return true;
}

// Frees the decoder and the stream's buffers. The buffers must be off the source by now, as OpenAL
// refuses to delete attached ones; ReleaseSlot and SetTime detach them first.
void CloseStream(VState& s) {
  if (s.vfOpen) ov_clear(&s.vf);
  s.vfOpen = false;
  // Buffers of an older generation went with their device, and their numbers may now name other
  // buffers, so those are just forgotten.
  if (Live() && s.buffers[0] && s.generation == B().generation) alDeleteBuffers(kStreamBuffers, s.buffers);
  std::memset(s.buffers, 0, sizeof s.buffers);
  s.freeBuffers.clear();
  s.queued.clear();
  s.streamDone = false;
}

// Returns the source to the pool with its buffer, filter and radius cleared, so the next voice
// inherits none of them. Phase and position are left alone: EndVoice resets them, while Shutdown
// keeps the voice going without a source.
void ReleaseSlot(VState& s) {
  if (!s.hasSlot) return;
  BackendState& b = B();
  if (Live() && s.generation == b.generation) {
    alSourceStop(s.slot.source);
    // On a stopped source, setting buffer 0 detaches a static buffer or a whole stream queue,
    // which lets CloseStream delete the buffers.
    alSourcei(s.slot.source, AL_BUFFER, 0);
    if (b.efx) alSourcei(s.slot.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    if (b.hasRadius) alSourcef(s.slot.source, AL_SOURCE_RADIUS, 0.0f);
    b.freeSlots.push_back(s.slot);
  }
  s.hasSlot = false;
  CloseStream(s);
}

// Decodes up to one chunk into a free buffer and queues it. Returns false
// when there was nothing to queue. A buffer never spans the loop point, so
// each queued buffer maps to one stretch of the clip (playback time uses it).
bool QueueChunk(VState& s) {
  if (s.freeBuffers.empty() || s.streamDone) return false;
  const AudioClip& clip = *s.clip;
  if (s.decodePos >= clip.samples()) {
    if (!s.owner->loop) { s.streamDone = true; return false; }
    ov_pcm_seek(&s.vf, 0);
    s.decodePos = 0;
  }
  const int ch = clip.channels();
  // Stops the chunk at the clip's end: a clip of 20000 frames is queued as 8192, 8192 and 3616,
  // and a looping one then starts again at frame 0.
  const int64_t chunk = std::min<int64_t>(kStreamChunkFrames, clip.samples() - s.decodePos);
  s.decodeBuf.resize((size_t)chunk * ch);
  const size_t want = s.decodeBuf.size() * sizeof(int16_t);
  size_t filled = 0;
  bool atEnd = false;
  int section = 0;
  while (filled < want) {
    // Asks for little-endian, 16-bit, signed samples. ov_read may return less than was asked,
    // hence the loop.
    long got = ov_read(&s.vf, reinterpret_cast<char*>(s.decodeBuf.data()) + filled, (int)(want - filled), 0, 2, 1, &section);
    // A gap in the data is reported once and decoding goes on after it, so this is no reason to
    // stop.
    if (got == OV_HOLE) continue;
    if (got < 0) {
      Log::Once(LogLevel::Warning, "stream " + clip.name, "Sound '" + clip.name + "' is damaged; its playback ends early");
      // Frames decoded before the damage are still queued below; the flag stops the calls after
      // this one.
      s.streamDone = true;
      break;
    }
    if (got == 0) { atEnd = true; break; }
    filled += (size_t)got;
  }
  const int frames = (int)(filled / sizeof(int16_t) / ch);
  if (frames == 0) {
    // Nothing more in the file. Looping from the very start with nothing to
    // read would spin, so that ends the stream too.
    if (s.streamDone || !s.owner->loop || s.decodePos == 0) { s.streamDone = true; return false; }
    // Marks the end as reached, so the call below takes the loop branch and reads from frame 0. If
    // that yields nothing either, decodePos is 0 and the stream ends, so this recurses once at
    // most.
    s.decodePos = clip.samples();
    return QueueChunk(s);
  }
  ALuint buf = s.freeBuffers.back();
  s.freeBuffers.pop_back();
  alBufferData(buf, FormatOf(clip), s.decodeBuf.data(), frames * ch * (ALsizei)sizeof(int16_t), clip.frequency());
  alSourceQueueBuffers(s.slot.source, 1, &buf);
  s.queued.emplace_back(s.decodePos, frames);
  // When the file ends before the clip's stated length, the position jumps to the end, so the next
  // call loops or finishes instead of reading on.
  s.decodePos = atEnd ? clip.samples() : s.decodePos + frames;
  return true;
}

// Opens the decoder at startFrame and fills the queue, without starting the source. The voice must
// hold a source with no buffers on it. Returns true once at least one chunk is queued; after a
// false the caller must release the voice's source.
bool OpenStream(VState& s, int64_t startFrame) {
  CloseStream(s);
  const AudioClip& clip = *s.clip;
  s.reader = {clip.encoded().data(), clip.encoded().size(), 0};
  if (ov_open_callbacks(&s.reader, &s.vf, nullptr, 0, audio_detail::MemoryCallbacks()) != 0) {
    Log::Once(LogLevel::Warning, "stream " + clip.name, "Sound '" + clip.name + "' cannot be decoded; it stays silent");
    return false;
  }
  s.vfOpen = true;
  // Holds the start to the last frame at most, so a start at the very end still has a frame to
  // decode.
  startFrame = std::clamp<int64_t>(startFrame, 0, std::max<int64_t>(0, clip.samples() - 1));
  if (startFrame > 0) ov_pcm_seek(&s.vf, startFrame);
  s.decodePos = startFrame;
  alGetError();
  alGenBuffers(kStreamBuffers, s.buffers);
  if (alGetError() != AL_NO_ERROR) {
    // With the names zeroed, CloseStream will not try to delete buffers that were never made.
    std::memset(s.buffers, 0, sizeof s.buffers);
    ov_clear(&s.vf);
    s.vfOpen = false;
    return false;
  }
  s.freeBuffers.assign(s.buffers, s.buffers + kStreamBuffers);
  while (QueueChunk(s)) {
  }
  return !s.queued.empty();
}

// Frames of the current stream position (first queued buffer + offset).
double StreamTime(const VState& s) {
  // The result is in seconds. OpenAL counts the offset from the first buffer still queued, played
  // ones included. With (16384, 3616) and (0, 8192) queued and an offset of 4000, the first entry
  // takes 3616 and leaves 384 in the second: clip frame 384, or 0.008 s at 48 kHz.
  if (s.queued.empty()) return 0;
  ALint off = 0;
  alGetSourcei(s.slot.source, AL_SAMPLE_OFFSET, &off);
  int64_t o = off;
  for (auto& q : s.queued) {
    if (o < q.second) return (double)(q.first + o) / s.clip->frequency();
    o -= q.second;
  }
  // The offset lies past everything queued, so the end of the last chunk is the answer.
  auto& last = s.queued.back();
  return (double)(last.first + last.second) / s.clip->frequency();
}

// Takes played buffers off the source, fills them again and queues them. A source that ran dry has
// stopped by itself, so it is started again once there is new data.
void RefillStream(VState& s) {
  ALint processed = 0;
  alGetSourcei(s.slot.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !s.queued.empty()) {
    ALuint buf = 0;
    alSourceUnqueueBuffers(s.slot.source, 1, &buf);
    // Removed together with the OpenAL buffer; otherwise StreamTime would count from the wrong
    // chunk.
    s.queued.pop_front();
    s.freeBuffers.push_back(buf);
  }
  while (QueueChunk(s)) {
  }
  if (s.phase == VState::Phase::Playing && !s.queued.empty()) {
    ALint st = 0;
    alGetSourcei(s.slot.source, AL_SOURCE_STATE, &st);
    if (st == AL_STOPPED || st == AL_INITIAL) alSourcePlay(s.slot.source);  // caught up after a long hitch
  }
}

void RefillAllStreams() {
  for (VState* s : B().voices)
    if (s->hasSlot && s->vfOpen && s->phase == VState::Phase::Playing) RefillStream(*s);
}

// Stops the voice and rewinds it to 0. The clip stays, so Play can start it again.
void EndVoice(VState& s) {
  ReleaseSlot(s);
  s.phase = VState::Phase::Stopped;
  s.startOffset = 0;
  s.virtualTime = 0;
}

// Starts the device side of a voice at `offset` seconds.
void StartOnDevice(VState& s, double offset) {
  if (!AcquireSlot(s)) return;
  AudioClip& clip = *s.clip;
  if (clip.streamed()) {
    if (!OpenStream(s, (int64_t)(offset * clip.frequency()))) {
      ReleaseSlot(s);
      return;
    }
    // OpenAL's own looping would repeat the queued buffers; QueueChunk loops a stream by seeking
    // the decoder.
    alSourcei(s.slot.source, AL_LOOPING, AL_FALSE);
  } else {
    ALuint buf = BufferFor(clip);
    if (!buf) {
      ReleaseSlot(s);
      return;
    }
    alSourcei(s.slot.source, AL_BUFFER, (ALint)buf);
    alSourcei(s.slot.source, AL_LOOPING, s.owner->loop ? AL_TRUE : AL_FALSE);
    alSourcef(s.slot.source, AL_SEC_OFFSET, (float)std::clamp<double>(offset, 0, clip.length()));
  }
}

// Multiplies the user volume and the snapshot gain of Master and of the group. Master volume 0.5,
// Effects volume 0.8 and an Effects snapshot gain of 0.55 give 0.22 when Master's snapshot gain is
// 1. None bypasses the mixer, and Master itself is counted once.
float GroupGain(MixerGroup g) {
  BackendState& b = B();
  if (g == MixerGroup::None) return 1;
  float gain = b.groupVolume[1] * b.mix[1].gain;
  if (g != MixerGroup::Master) gain *= b.groupVolume[(int)g] * b.mix[(int)g].gain;
  return gain;
}
float GroupHF(MixerGroup g) {
  BackendState& b = B();
  if (g == MixerGroup::None) return 1;
  float hf = b.mix[1].gainHF;
  if (g != MixerGroup::Master) hf *= b.mix[(int)g].gainHF;
  return hf;
}

// Works out what the voice should sound like now and sends it to its source. Update calls it every
// frame for voices that are not stopped, so changed fields on the owner take effect there; Play
// calls it too, before the sound starts.
void ApplyParams(VState& s) {
  BackendState& b = B();
  AudioVoice& v = *s.owner;
  // Position in the listener's frame; the engine is left-handed (Z forward),
  // OpenAL right-handed (-Z forward).
  Vector3 rel = b.listenerRot.inverse() * (v.position - b.listenerPos);
  float dist = rel.magnitude();
  float blend = std::clamp(v.spatialBlend, 0.0f, 1.0f);
  float att = DistanceAttenuation(dist, v.minDistance, v.maxDistance, v.rolloff);
  // The blend fades the distance effect in: attenuation 0.25 gives 1 at blend 0, 0.625 at blend
  // 0.5 and 0.25 at blend 1.
  float gain = v.mute ? 0.0f : std::clamp(v.volume, 0.0f, 1.0f) * GroupGain(v.group) * (1.0f + (att - 1.0f) * blend);
  if (!std::isfinite(gain)) gain = 0;
  // Stored before the source check, so effectiveGain() also holds for voices without a source.
  s.effectiveGain = gain;
  if (!s.hasSlot || s.generation != b.generation) return;
  ALuint src = s.slot.source;
  alSourcef(src, AL_GAIN, gain);
  float pitch = std::isfinite(v.pitch) ? std::clamp(v.pitch, 0.01f, 10.0f) : 1.0f;
  alSourcef(src, AL_PITCH, pitch);
  if (!s.clip->streamed()) alSourcei(src, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
  // A flat voice has no direction, and one on top of the listener would divide by almost zero
  // below; both sit at the centre.
  if (blend <= 0.001f || dist < 1e-4f) {
    alSource3f(src, AL_POSITION, 0, 0, 0);
    if (b.hasRadius) alSourcef(src, AL_SOURCE_RADIUS, 0.0f);
  } else {
    // Only the direction goes to OpenAL, at distance 1, since the distance is already in the gain.
    Vector3 d = rel / dist;
    alSource3f(src, AL_POSITION, d.x, d.y, -d.z);
    // Part-2D voices are spread out: a radius around the listener widens
    // the sound from a point (blend 1) to all around (blend near 0).
    if (b.hasRadius) alSourcef(src, AL_SOURCE_RADIUS, blend >= 0.999f ? 0.0f : (1.0f - blend) / blend);
  }
  // OpenAL by default places mono sounds only; switching this on lets stereo clips be panned as
  // well.
  if (b.hasSpatialize) alSourcei(src, AL_SOURCE_SPATIALIZE_SOFT, blend > 0.001f ? AL_TRUE : AL_FALSE);
  if (b.efx) {
    float hf = std::clamp(GroupHF(v.group), 0.0f, 1.0f);
    if (std::fabs(hf - s.appliedHF) > 1e-4f) {
      s.appliedHF = hf;
      if (hf >= 0.9999f) {
        alSourcei(src, AL_DIRECT_FILTER, AL_FILTER_NULL);
      } else {
        // A source copies the filter's settings when it is attached, so every change has to end
        // with attaching the filter again.
        b.filteri(s.slot.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        b.filterf(s.slot.filter, AL_LOWPASS_GAIN, 1.0f);
        b.filterf(s.slot.filter, AL_LOWPASS_GAINHF, std::max(hf, 0.001f));
        alSourcei(src, AL_DIRECT_FILTER, (ALint)s.slot.filter);
      }
    }
  }
}

void ApplyListener() {
  BackendState& b = B();
  if (!Live()) return;
  // Without the pause extension, a suspended device is silenced by a listener gain of 0. Loopback
  // needs none of this, since it renders no sound while suspended.
  float g = b.suspended && !b.devicePause && b.kind == AudioBackend::Device ? 0.0f : b.listenerVolume;
  alListenerf(AL_GAIN, g);
  // The listener stays at the origin facing -Z, because source positions are already relative to
  // it.
  alListener3f(AL_POSITION, 0, 0, 0);
  const ALfloat ori[6] = {0, 0, -1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, ori);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sound libraries print their own errors to the terminal when a machine
// has no sound card (eight lines from ALSA and OpenAL on every start); the
// game says it once in its own words instead. A user's ALSOFT_LOGLEVEL wins.
void SilenceLibraryNoise() {
  static bool done = false;
  if (done) return;
  done = true;
  ::setenv("ALSOFT_LOGLEVEL", "0", 0);
#ifdef __EMSCRIPTEN__
  return;  // the browser's OpenAL is Web Audio: no ALSA
#endif
  // ALSA is loaded by OpenAL at run time; its error hook is set through the
  // same loaded library, so the game does not link it.
  if (void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL)) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // The library handle is not closed, which keeps ALSA loaded with this handler set for when
    // OpenAL opens it.
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
      set(IgnoreAlsaError);
  }
}

// On failure both device and context are null again, so Live() stays false and Init can go on to
// the loopback device.
bool OpenDevice(BackendState& b) {
  SilenceLibraryNoise();
  b.device = alcOpenDevice(nullptr);
  if (!b.device) return false;
  b.context = alcCreateContext(b.device, nullptr);
  if (!b.context) {
    alcCloseDevice(b.device);
    b.device = nullptr;
    return false;
  }
  b.kind = AudioBackend::Device;
  return true;
}

bool OpenLoopback(BackendState& b) {
  // These functions are looked up without a device because they are needed to open one.
  b.loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  b.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  auto isSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  if (!b.loopbackOpen || !b.renderSamples) return false;
  b.device = b.loopbackOpen(nullptr);
  if (!b.device) return false;
  int rate = b.config.loopbackRate > 0 ? b.config.loopbackRate : 48000;
  if (isSupported && !isSupported(b.device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(b.device);
    b.device = nullptr;
    return false;
  }
  // With the limiter off, a mix that is too loud reaches the meter as it is instead of being
  // turned down.
  const ALCint attrs[] = {ALC_FREQUENCY, rate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  b.context = alcCreateContext(b.device, attrs);
  if (!b.context) {
    alcCloseDevice(b.device);
    b.device = nullptr;
    return false;
  }
  b.rate = rate;
  b.kind = AudioBackend::Loopback;
  return true;
}

// The context is made current first, since the al calls and lookups below act on the current one.
// Missing extensions leave their flag false, and callers test the flag or the pointer before use.
void LoadExtensions(BackendState& b) {
  alcMakeContextCurrent(b.context);
  if (b.kind == AudioBackend::Device) {
    ALCint r = 0;
    alcGetIntegerv(b.device, ALC_FREQUENCY, 1, &r);
    // The device may run at its own rate, so it is asked; OpenLoopback has set the rate for its
    // own case.
    b.rate = r > 0 ? r : 48000;
  }
  b.efx = alcIsExtensionPresent(b.device, "ALC_EXT_EFX") == ALC_TRUE;
  if (b.efx) {
    b.genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    b.deleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
    b.filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    b.filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    // EFX counts as present only when all four functions were found, so later code tests this one
    // flag.
    b.efx = b.genFilters && b.deleteFilters && b.filteri && b.filterf;
  }
  b.hasDisconnect = alcIsExtensionPresent(b.device, "ALC_EXT_disconnect") == ALC_TRUE;
  b.hasRadius = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS") == AL_TRUE;
  b.hasSpatialize = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
  if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
    b.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    b.processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
  }
  if (alcIsExtensionPresent(b.device, "ALC_SOFT_pause_device")) {
    b.devicePause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(b.device, "alcDevicePauseSOFT"));
    b.deviceResume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(b.device, "alcDeviceResumeSOFT"));
  }
  // Distance is attenuated here, by rolloff curves of our own (they follow
  // the usual engines' min/max distance model), so OpenAL only pans.
  alDistanceModel(AL_NONE);
  alDopplerFactor(0.0f);
  // A new context starts with default listener settings, so the stored volume is sent again.
  ApplyListener();
}

// Pauses or resumes the output as a whole and leaves each voice's phase alone. The flag is kept
// even with no device open, and Init applies it to the next one.
void Suspend(bool on) {
  BackendState& b = B();
  if (b.suspended == on) return;
  b.suspended = on;
  if (!Live()) return;
  Log::Debug(on ? "audio: the window lost focus; sound is paused" : "audio: sound resumes");
  if (b.kind == AudioBackend::Device && b.devicePause) {
    if (on) b.devicePause(b.device);
    else b.deviceResume(b.device);
  }
  ApplyListener();
}

}  // namespace

namespace audio_detail {
// Ends the voices that play the clip from its device buffer and deletes that buffer. The clip
// leaves the list even when no device is live, so Shutdown cannot meet a dead pointer.
void ReleaseClipBuffer(AudioClip* clip) {
  BackendState& b = B();
  auto it = std::find(b.clipsWithBuffers.begin(), b.clipsWithBuffers.end(), clip);
  if (it != b.clipsWithBuffers.end()) b.clipsWithBuffers.erase(it);
  if (Live() && clip->deviceGeneration == b.generation && clip->deviceBuffer) {
    // A source may still hold it; stop those first.
    for (VState* s : b.voices)
      if (s->clip.get() == clip) EndVoice(*s);
    alDeleteBuffers(1, &clip->deviceBuffer);
  }
  clip->deviceBuffer = 0;
}
}  // namespace audio_detail

// The state lives on the heap, so its address in the shared list stays valid as the list grows.
AudioVoice::AudioVoice() : state_(std::make_unique<State>()) {
  state_->owner = this;
  auto& vs = B().voices;
  state_->index = vs.size();
  vs.push_back(state_.get());
}

AudioVoice::~AudioVoice() {
  EndVoice(*state_);
  auto& vs = B().voices;
  size_t i = state_->index;
  // The last voice takes the freed place and learns its new index: removing index 1 of 5 moves
  // voice 4 to 1. If this voice is the last one, it is written onto itself and then popped.
  vs[i] = vs.back();
  vs[i]->index = i;
  vs.pop_back();
}

void AudioVoice::SetClip(std::shared_ptr<AudioClip> clip) {
  // Ends playback before the old clip is let go, because a stream's reader points into that clip's
  // encoded bytes.
  EndVoice(*state_);
  state_->clip = std::move(clip);
}
const std::shared_ptr<AudioClip>& AudioVoice::clip() const { return state_->clip; }

void AudioVoice::Play() {
  State& s = *state_;
  // As in the usual engines, Play on a paused sound carries on where it was.
  if (s.phase == State::Phase::Paused) {
    UnPause();
    return;
  }
  // Read before EndVoice clears it. A stopped voice starts where SetTime put it, and one already
  // playing starts over from 0.
  double offset = s.phase == State::Phase::Stopped ? s.startOffset : 0;
  EndVoice(s);
  if (!s.clip || s.clip->empty()) return;  // nothing to play: silence, as for a missing clip
  s.phase = State::Phase::Playing;
  // Set even when a source is found later or not at all, as Update starts or counts from here.
  s.virtualTime = offset;
  StartOnDevice(s, offset);
  ApplyParams(s);
  if (s.hasSlot) alSourcePlay(s.slot.source);
}

void AudioVoice::Stop() { EndVoice(*state_); }

// The voice keeps its source while paused, so UnPause resumes at the same sample. Without a source
// only the phase changes, which stops the clock in Update.
void AudioVoice::Pause() {
  State& s = *state_;
  if (s.phase != State::Phase::Playing) return;
  s.phase = State::Phase::Paused;
  if (s.hasSlot) alSourcePause(s.slot.source);
}

void AudioVoice::UnPause() {
  State& s = *state_;
  if (s.phase != State::Phase::Paused) return;
  s.phase = State::Phase::Playing;
  if (s.hasSlot) alSourcePlay(s.slot.source);
}

bool AudioVoice::isPlaying() const { return state_->phase == State::Phase::Playing; }
bool AudioVoice::isPaused() const { return state_->phase == State::Phase::Paused; }

// Takes the position from whatever drives the voice: the stored start while stopped, the clock
// without a source, the chunk queue for a stream, or else the source's own offset.
float AudioVoice::time() const {
  const State& s = *state_;
  if (s.phase == State::Phase::Stopped) return (float)s.startOffset;
  if (!s.hasSlot) return (float)s.virtualTime;
  if (s.vfOpen) return (float)StreamTime(s);
  ALfloat t = 0;
  alGetSourcef(s.slot.source, AL_SEC_OFFSET, &t);
  return t;
}

void AudioVoice::SetTime(float seconds) {
  State& s = *state_;
  double len = s.clip ? s.clip->length() : 0;
  // Held to the clip's length; NaN and infinity become 0, and so does any time without a clip.
  double t = std::isfinite(seconds) ? std::clamp<double>(seconds, 0, len) : 0;
  if (s.phase == State::Phase::Stopped) {
    s.startOffset = t;
    return;
  }
  s.virtualTime = t;
  if (!s.hasSlot) return;
  if (s.vfOpen) {
    bool paused = s.phase == State::Phase::Paused;
    // The old buffers must leave the source before OpenStream deletes them and queues new ones
    // from the new position.
    alSourceStop(s.slot.source);
    alSourcei(s.slot.source, AL_BUFFER, 0);
    if (!OpenStream(s, (int64_t)(t * s.clip->frequency()))) {
      EndVoice(s);
      return;
    }
    if (paused) alSourcePause(s.slot.source);
    else alSourcePlay(s.slot.source);
  } else {
    alSourcef(s.slot.source, AL_SEC_OFFSET, (float)t);
  }
}

float AudioVoice::effectiveGain() const { return state_->effectiveGain; }

float DistanceAttenuation(float d, float minD, float maxD, AudioRolloff rolloff) {
  // A minimum above 0 keeps the division at the end valid. When min and max are equal, the two
  // Linear checks return before their division by zero.
  minD = std::max(minD, 1e-4f);
  maxD = std::max(maxD, minD);
  if (!std::isfinite(d)) return 0;
  if (rolloff == AudioRolloff::Linear) {
    if (d <= minD) return 1;
    if (d >= maxD) return 0;
    return 1.0f - (d - minD) / (maxD - minD);
  }
  // Inverse distance, flat inside minDistance and held beyond maxDistance.
  float c = std::clamp(d, minD, maxD);
  return minD / c;
}

const char* MixerGroupName(MixerGroup g) {
  switch (g) {
    case MixerGroup::Master: return "Master";
    case MixerGroup::Music: return "Music";
    case MixerGroup::Effects: return "Effects";
    default: return "";
  }
}

bool MixerGroupFromName(std::string_view n, MixerGroup* out) {
  static const std::pair<const char*, MixerGroup> table[] = {
      {"", MixerGroup::None}, {"Master", MixerGroup::Master}, {"Music", MixerGroup::Music}, {"Effects", MixerGroup::Effects}};
  for (auto& [name, g] : table)
    if (n == name) { *out = g; return true; }
  // The output is left untouched for an unknown name, while an empty name is valid and means None.
  return false;
}

// Starts from the mix as it is now, even halfway through another blend, so the sound does not
// jump. Update carries the blend on; a duration of 0 or less, or one that is not finite, takes
// effect at once.
void AudioMixerSnapshot::TransitionTo(float seconds) {
  BackendState& b = B();
  for (int i = 0; i < 4; ++i) {
    b.mixFrom[i] = b.mix[i];
    b.mixTo[i] = groups[i];
  }
  b.mixElapsed = 0;
  b.mixDuration = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
  b.mixBlending = true;
  if (b.mixDuration <= 0) {
    for (int i = 0; i < 4; ++i) b.mix[i] = groups[i];
    b.mixBlending = false;
  }
}

namespace Audio {

// Opens an output, closing the previous one first. Auto tries the device and then loopback, while
// Device and Loopback try just their own. Returns false when none opened; Off returns true, as
// silence was asked for.
bool Init(const AudioConfig& config) {
  Shutdown();
  BackendState& b = B();
  b.config = config;
  b.initialised = true;
  b.kind = AudioBackend::Off;
  b.renderDebt = 0;
  using Mode = AudioConfig::Mode;
  bool ok = false;
  if (config.mode == Mode::Off) {
    Log::Debug("Sound is off");
    return true;
  }
  if (config.mode == Mode::Auto || config.mode == Mode::Device) ok = OpenDevice(b);
  if (!ok && (config.mode == Mode::Auto || config.mode == Mode::Loopback)) {
    ok = OpenLoopback(b);
    if (ok && config.mode == Mode::Auto) Log::Warn("no sound device: playing silently");
  }
  if (!ok) {
    Log::Warn("No sound output is available; the game runs without sound");
    b.kind = AudioBackend::Off;
    return false;
  }
  ++b.generation;
  LoadExtensions(b);
  if (b.suspended) {
    // Suspend returns early when the state is unchanged, so the flag is cleared first to make it
    // act on the new device.
    b.suspended = false;
    Suspend(true);
  }
  return true;
}

void Shutdown() {
  BackendState& b = B();
  if (!Live()) {
    b.kind = AudioBackend::Off;
    return;
  }
  for (VState* s : b.voices) {
    bool wasPlaying = s->phase != VState::Phase::Stopped;
    // Read before ReleaseSlot, because the position comes from the source that is about to be
    // given up. Paused voices count here as well.
    double t = wasPlaying ? s->owner->time() : s->startOffset;
    ReleaseSlot(*s);
    s->virtualTime = t;  // carries on without a device
  }
  // The voices have released their sources by now, so no buffer is still attached when it is
  // deleted, and all sources are in the free list for the loop below.
  for (AudioClip* c : b.clipsWithBuffers) {
    alDeleteBuffers(1, &c->deviceBuffer);
    c->deviceBuffer = 0;
  }
  b.clipsWithBuffers.clear();
  for (Slot& s : b.freeSlots) {
    alDeleteSources(1, &s.source);
    if (b.efx && s.filter) b.deleteFilters(1, &s.filter);
  }
  b.freeSlots.clear();
  // A context must not be current when it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(b.context);
  alcCloseDevice(b.device);
  b.context = nullptr;
  b.device = nullptr;
  b.kind = AudioBackend::Off;
  ++b.generation;
}

bool IsOpen() { return Live(); }
AudioBackend Backend() { return B().kind; }
bool HasEfx() { return Live() && B().efx; }
int SampleRate() { return B().rate; }

bool ReopenDevice() {
  // Shutdown carries every voice's position over and Init lets them join
  // the new device where they were; the mix settings live on their own.
  AudioConfig c = B().config;
  return Init(c);
}

// Steps the whole sound system by dt seconds. The mix blends before the voices are visited, so
// they use this frame's values, and loopback rendering comes last, after all changes are in.
void Update(float dt) {
  BackendState& b = B();
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (Live() && b.kind == AudioBackend::Device && b.hasDisconnect) {
    // Unplugged headphones or a USB headset: checked every frame, before a
    // disconnected device's stopped sources could be taken for finished ones.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(b.device, ALC_CONNECTED, 1, &connected);
    if (!connected) {
      Log::Warn("The sound device was disconnected; switching to the default output");
      ReopenDevice();
    }
  }
  const bool live = Live();
  // Holds back the source changes made below until processUpdates, so they take effect together.
  if (live && b.deferUpdates) b.deferUpdates();

  if (b.mixBlending) {
    b.mixElapsed += dt;
    float t = b.mixDuration > 0 ? std::clamp(b.mixElapsed / b.mixDuration, 0.0f, 1.0f) : 1.0f;
    for (int i = 0; i < 4; ++i) {
      b.mix[i].gain = b.mixFrom[i].gain + (b.mixTo[i].gain - b.mixFrom[i].gain) * t;
      // The high-frequency gain moves in decibels, so the muffle closes in evenly.
      float a = std::log(std::max(b.mixFrom[i].gainHF, 1e-3f)), z = std::log(std::max(b.mixTo[i].gainHF, 1e-3f));
      // Halfway from 1 to 0.025 this gives about 0.158, where a straight line would give about
      // 0.51. The floor of 0.001 above keeps the logarithm finite for a gain of 0.
      b.mix[i].gainHF = std::exp(a + (z - a) * t);
    }
    if (t >= 1) {
      // Lands exactly on the target, without rounding or the floor used in the blend.
      for (int i = 0; i < 4; ++i) b.mix[i] = b.mixTo[i];
      b.mixBlending = false;
    }
  }

  // Runs before the voice loop, so what it changes on a voice is sent in the same frame.
  if (!b.suspended) Music().Update(dt);

  for (size_t i = 0; i < b.voices.size(); ++i) {
    VState& s = *b.voices[i];
    if (s.phase == VState::Phase::Stopped) continue;
    if (s.phase == VState::Phase::Playing && live && !s.hasSlot && s.clip) {
      // A voice that began while no device was live joins in now.
      StartOnDevice(s, s.virtualTime);
      if (s.hasSlot) { ApplyParams(s); alSourcePlay(s.slot.source); }
    }
    if (s.hasSlot) {
      if (s.phase == VState::Phase::Playing) {
        if (s.vfOpen) {
          RefillStream(s);
          // Checked after the refill: no data is left to decode and the last buffer has been
          // played and taken off.
          if (s.streamDone && s.queued.empty()) { EndVoice(s); continue; }
          ALint st = 0;
          alGetSourcei(s.slot.source, AL_SOURCE_STATE, &st);
          if (st == AL_STOPPED && s.streamDone) { EndVoice(s); continue; }
        } else {
          ALint st = 0;
          alGetSourcei(s.slot.source, AL_SOURCE_STATE, &st);
          // A looping source does not stop by itself, so a stopped one has played to its end.
          if (st == AL_STOPPED) { EndVoice(s); continue; }
        }
      }
    } else if (s.phase == VState::Phase::Playing && !b.suspended) {
      // No device: keep time so game logic that waits for a sound still works.
      double len = s.clip ? s.clip->length() : 0;
      // Uses the same pitch limits as ApplyParams, so a silent voice ends about when the audible
      // one would: 0.016 s at pitch 2 moves it by 0.032 s.
      s.virtualTime += dt * std::clamp(s.owner->pitch, 0.01f, 10.0f);
      if (s.virtualTime >= len) {
        // Keeps the overshoot: in a loop of 3 s, 3.2 becomes 0.2.
        if (s.owner->loop && len > 0) s.virtualTime = std::fmod(s.virtualTime, len);
        else { EndVoice(s); continue; }
      }
    }
    ApplyParams(s);
  }

  if (live) {
    if (b.processUpdates) b.processUpdates();
    CheckAl("update");
    if (b.kind == AudioBackend::Loopback && b.config.renderInUpdate && !b.suspended) {
      // A frame of 0.0161 s at 48 kHz is 772.8 samples: 772 are rendered and 0.8 waits, so the
      // rendered length does not drift from game time.
      b.renderDebt += (double)dt * b.rate;
      int frames = (int)b.renderDebt;
      b.renderDebt -= frames;
      if (frames > 0) {
        b.scratch.resize((size_t)kRenderChunkFrames * 2);
        while (frames > 0) {
          int n = std::min(frames, kRenderChunkFrames);
          b.renderSamples(b.device, b.scratch.data(), n);
          for (int i = 0; i < n * 2; ++i) {
            float v = b.scratch[(size_t)i];
            b.meterSumSq += (double)v * v;
            b.meterPeak = std::max(b.meterPeak, std::fabs(v));
          }
          b.meterFrames += n;
          frames -= n;
          // No refill after the last chunk, as the next Update begins with one.
          if (frames > 0) RefillAllStreams();
        }
      }
    }
  }
}

// Renders stereo frames for the caller, so out needs room for frames * 2 floats. Works on the
// loopback backend only and returns false otherwise; while suspended it writes silence and the
// voices stay where they are. These samples are not added to the mix meter.
bool RenderSamples(float* out, int frames) {
  BackendState& b = B();
  if (!Live() || b.kind != AudioBackend::Loopback || frames < 0) return false;
  if (b.suspended) {
    std::fill(out, out + (size_t)frames * 2, 0.0f);
    return true;
  }
  while (frames > 0) {
    int n = std::min(frames, kRenderChunkFrames);
    b.renderSamples(b.device, out, n);
    out += (size_t)n * 2;
    frames -= n;
    RefillAllStreams();
  }
  return true;
}

// Only stored here; voices are placed against it the next time ApplyParams runs for them.
void SetListener(const Vector3& p, const Quaternion& r) {
  B().listenerPos = p;
  B().listenerRot = r;
}
Vector3 ListenerPosition() { return B().listenerPos; }
void SetListenerVolume(float v) {
  B().listenerVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
  ApplyListener();
}
float ListenerVolume() { return B().listenerVolume; }

void SetMuteOnFocusLoss(bool on) {
  B().muteOnFocusLoss = on;
  // Uses the remembered focus, so turning this on while the window is in the background pauses at
  // once, and turning it off resumes.
  Suspend(on && !B().focused);
}
bool MuteOnFocusLoss() { return B().muteOnFocusLoss; }
bool StoredMuteOnFocusLoss() {
  static const std::string key = kMuteOnFocusLossKey;  // read every frame: no string built each time
  // Muting is on until the player has stored a choice.
  return Settings::GetInt(key, 1) != 0;
}
void StoreMuteOnFocusLoss(bool on) {
  Settings::SetInt(kMuteOnFocusLossKey, on ? 1 : 0);
  Settings::Save();
  SetMuteOnFocusLoss(on);
}
void OnFocusChanged(bool focused) {
  B().focused = focused;
  Suspend(B().muteOnFocusLoss && !focused);
}
bool IsSuspended() { return B().suspended; }

void SetGroupVolume(MixerGroup g, float v) {
  if (g == MixerGroup::None) return;
  B().groupVolume[(int)g] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}
float GroupVolume(MixerGroup g) { return g == MixerGroup::None ? 1.0f : B().groupVolume[(int)g]; }

// Any other name gives the normal mix, unlike the asset loader below, which reports an error.
AudioMixerSnapshot& Snapshot(std::string_view name) {
  return name == "underwater" ? *UnderwaterSnapshot() : *NormalSnapshot();
}

AudioMixerSnapshot::GroupSettings GroupMix(MixerGroup g) {
  if (g == MixerGroup::None) return {};
  return {GroupGain(g), GroupHF(g)};
}

MusicPlayer& Music() {
  static MusicPlayer* m = new MusicPlayer();
  return *m;
}

// Covers everything Update has rendered since the last reset. With no frames rendered, rms and
// seconds keep their defaults.
MixMeter ReadMixMeter() {
  BackendState& b = B();
  MixMeter m;
  if (b.meterFrames > 0) {
    m.rms = std::sqrt(b.meterSumSq / (2.0 * (double)b.meterFrames));
    m.seconds = (double)b.meterFrames / b.rate;
  }
  m.peak = b.meterPeak;
  return m;
}
void ResetMixMeter() {
  B().meterSumSq = 0;
  B().meterFrames = 0;
  B().meterPeak = 0;
}

int ActiveVoiceCount() {
  int n = 0;
  // Voices playing without a source count too; paused ones do not.
  for (VState* s : B().voices) n += s->phase == VState::Phase::Playing;
  return n;
}

}  // namespace Audio

namespace {
// Each test (and each fresh run in one process) starts with a clean mix.
[[maybe_unused]] const bool kResetRegistered = [] {
  StaticReset::Add([] {
    Audio::Music().Reset();
    Audio::Snapshot("normal").TransitionTo(0);
    for (auto g : {MixerGroup::Master, MixerGroup::Music, MixerGroup::Effects}) Audio::SetGroupVolume(g, 1);
    Audio::SetListenerVolume(1);
    Audio::SetListener({}, Quaternion());
    Audio::SetMuteOnFocusLoss(true);
    // Must follow the line above, which may suspend while the focus is still lost; this lifts it.
    Audio::OnFocusChanged(true);
    Audio::ResetMixMeter();
  });
  return true;
}();

[[maybe_unused]] const bool kSnapshotsRegistered = [] {
  // Hands out the same shared objects that Snapshot() uses, so a change to a loaded snapshot shows
  // in both.
  Assets::RegisterLoader<AudioMixerSnapshot>("mixer snapshot", [](const std::string& name, std::string* error)
                                                                   -> std::shared_ptr<AudioMixerSnapshot> {
    if (name == "normal") return NormalSnapshot();
    if (name == "underwater") return UnderwaterSnapshot();
    if (error) *error = "the mixer has the snapshots \"normal\" and \"underwater\"";
    return nullptr;
  });
  return true;
}();
}  // namespace

}  // namespace bt
