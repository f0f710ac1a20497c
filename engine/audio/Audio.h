#pragma once
// The audio backend: one OpenAL Soft device and context, voices that play
// clips, the listener, mixer groups with snapshot blending and the music
// player. OpenAL stays inside the .cpp files.
//
// Device choice: the sound card when there is one; otherwise (and always when
// headless) the loopback device, which the game clock renders frame by frame
// and throws away, so playback positions advance the same with or without a
// sound card. Tests render the loopback device themselves and read samples.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Assets.h"
#include "engine/core/Math.h"

namespace bt {

class AudioClip;

enum class AudioBackend { Off, Device, Loopback };

struct AudioConfig {
  enum class Mode { Auto, Device, Loopback, Off };
  Mode mode = Mode::Auto;
  // Loopback only: render as much audio as each Update's time step (the
  // usual headless run). Tests turn it off and call RenderSamples.
  bool renderInUpdate = true;
  int loopbackRate = 48000;
};

enum class AudioRolloff { Logarithmic = 0, Linear = 1 };

// Mixer groups. Music and Effects are children of Master; a voice with no
// group goes straight to the listener and no snapshot touches it.
enum class MixerGroup { None = 0, Master = 1, Music = 2, Effects = 3 };
const char* MixerGroupName(MixerGroup g);
// "" is None; unknown names give false.
bool MixerGroupFromName(std::string_view name, MixerGroup* out);

// One playing sound. Engine components and the music player own voices;
// the backend only keeps a list of them.
class AudioVoice {
 public:
  AudioVoice();
  ~AudioVoice();
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  void SetClip(std::shared_ptr<AudioClip> clip);  // stops the voice
  const std::shared_ptr<AudioClip>& clip() const;

  void Play();     // from the start (or from the position set with SetTime); a paused voice resumes
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;  // false while paused
  bool isPaused() const;
  // Playback position in seconds within the clip.
  float time() const;
  void SetTime(float seconds);

  // Parameters, applied at the next Audio::Update.
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  float spatialBlend = 0;  // 0 = 2D, 1 = fully positional
  float minDistance = 1;
  float maxDistance = 500;
  AudioRolloff rolloff = AudioRolloff::Logarithmic;
  MixerGroup group = MixerGroup::None;
  Vector3 position;  // world space

  // Gain from distance and groups after the last Update (for tests and tools).
  float effectiveGain() const;

  struct State;
  State* state() const { return state_.get(); }

 private:
  std::unique_ptr<State> state_;
};

// Unity-style distance attenuation for one voice, 0..1.
float DistanceAttenuation(float distance, float minDistance, float maxDistance, AudioRolloff rolloff);

// A mixer snapshot: per-group gain and high-frequency gain. The two built-in
// ones are assets named "normal" and "underwater", so scene data can name them.
class AudioMixerSnapshot : public Asset {
 public:
  struct GroupSettings {
    float gain = 1;    // linear
    float gainHF = 1;  // EFX low-pass high-frequency gain (1 = open)
  };
  GroupSettings groups[4];
  // Blends the mixer from where it is now to this snapshot over `seconds`
  // of real time (0 = at once).
  void TransitionTo(float seconds);
};

class MusicPlayer;

namespace Audio {
bool Init(const AudioConfig& config = {});
void Shutdown();
bool IsOpen();  // a device or loopback context is live
// Closes the output and opens it again with the same settings; everything
// playing carries on from where it was. Update does this by itself when the
// sound device goes away (unplugged headphones).
bool ReopenDevice();
AudioBackend Backend();
bool HasEfx();
int SampleRate();

// Once per frame with the unscaled frame time: applies parameters, blends
// snapshots, runs music fades, refills streams, ends finished voices.
void Update(float unscaledDt);

// Loopback only: mixes `frames` stereo frames of float samples into `out`
// (interleaved L R). Returns false when there is no loopback device.
bool RenderSamples(float* out, int frames);

// Listener pose in world space and its global volume.
void SetListener(const Vector3& position, const Quaternion& rotation);
Vector3 ListenerPosition();
void SetListenerVolume(float volume);
float ListenerVolume();

// Window focus: with the option on, losing focus pauses all sound and
// regaining it resumes where it was.
void SetMuteOnFocusLoss(bool on);
bool MuteOnFocusLoss();
// The player's choice lives in the settings store under this key (int, 1 =
// mute in the background, the default; 0 = keep playing). The audio system
// follows the stored value every frame, so an options screen only has to
// write it; StoreMuteOnFocusLoss writes it, saves the store and applies it.
inline constexpr const char* kMuteOnFocusLossKey = "muteInBackground";
void StoreMuteOnFocusLoss(bool on);
bool StoredMuteOnFocusLoss();
void OnFocusChanged(bool focused);
bool IsSuspended();

// Mixer
void SetGroupVolume(MixerGroup g, float volume);
float GroupVolume(MixerGroup g);
AudioMixerSnapshot& Snapshot(std::string_view name);  // "normal" or "underwater"; unknown -> "normal"
// Current blended settings of a group (after the last Update).
AudioMixerSnapshot::GroupSettings GroupMix(MixerGroup g);

MusicPlayer& Music();

// Voices playing now (for the benchmark and tests).
int ActiveVoiceCount();

// Level of what the loopback device mixed on its own (headless runs) since
// the last ResetMixMeter: RMS over both channels, and the loudest sample.
// Lets a headless run tell that its sounds really reached the output.
struct MixMeter {
  double rms = 0;
  float peak = 0;
  double seconds = 0;
};
MixMeter ReadMixMeter();
void ResetMixMeter();
}  // namespace Audio

}  // namespace bt
