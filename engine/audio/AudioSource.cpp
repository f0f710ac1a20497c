/*
 * Connects scene components to the audio backend. A source owns one main voice for its clip and a
 * further voice for each one-shot; its public fields are plain data that reach those voices only
 * when they are copied over, which Play does before starting. The voices in turn apply them at the
 * next Audio::Update. Sources and listeners enter a shared list when constructed and leave it when
 * destroyed, and the active listener is looked up there. The field traits and registrations let
 * scene data set the fields by name.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"

namespace bt {

// Scene data names the rolloff and the mixer group by name.
template <> struct FieldTraits<AudioRolloff> {
  static const char* Kind() { return "string"; }
  // Names must match exactly, including case. On a bad value the error goes to the load context
  // and v keeps what it had.
  static void Read(AudioRolloff& v, const Json& j, LoadContext& c) {
    if (j.is_string() && j.get<std::string>() == "Logarithmic") v = AudioRolloff::Logarithmic;
    else if (j.is_string() && j.get<std::string>() == "Linear") v = AudioRolloff::Linear;
    else c.Error("expected \"Logarithmic\" or \"Linear\", got " + j.dump());
  }
  static void Write(const AudioRolloff& v, Json& j) { j = v == AudioRolloff::Linear ? "Linear" : "Logarithmic"; }
  static void Copy(AudioRolloff& d, const AudioRolloff& s, CloneMap&) { d = s; }
};

template <> struct FieldTraits<MixerGroup> {
  static const char* Kind() { return "string"; }
  // Null stands for no group, and Write turns None back into null, so the value survives a round
  // trip.
  static void Read(MixerGroup& v, const Json& j, LoadContext& c) {
    if (j.is_null()) { v = MixerGroup::None; return; }
    if (!j.is_string() || !MixerGroupFromName(j.get<std::string>(), &v))
      c.Error("expected a mixer group (\"Master\", \"Music\", \"Effects\" or null), got " + j.dump());
  }
  static void Write(const MixerGroup& v, Json& j) {
    if (v == MixerGroup::None) j = nullptr;
    else j = MixerGroupName(v);
  }
  static void Copy(MixerGroup& d, const MixerGroup& s, CloneMap&) { d = s; }
};

namespace {
// Never destroyed: cached prefab templates own sources and listeners until
// after the static destructors have run, and leave these lists then.
std::vector<AudioSource*>& Sources() {
  static auto* v = new std::vector<AudioSource*>();
  return *v;
}
std::vector<AudioListener*>& Listeners() {
  static auto* v = new std::vector<AudioListener*>();
  return *v;
}
}  // namespace

// The strings are the keys used in scene data, so changing one breaks the data that uses it,
// whatever the C++ member is called.
BT_REGISTER(AudioSource, Component) {
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("mute", &AudioSource::mute);
  t.Field("spatialBlend", &AudioSource::spatialBlend);
  t.Field("minDistance", &AudioSource::minDistance);
  t.Field("maxDistance", &AudioSource::maxDistance);
  t.Field("rolloff", &AudioSource::rolloff);
  t.Field("outputGroup", &AudioSource::outputGroup);
  t.Action("Play", &AudioSource::Play);
  t.Action("Stop", &AudioSource::Stop);
  t.Action("Pause", &AudioSource::Pause);
  t.Action("UnPause", &AudioSource::UnPause);
}

BT_REGISTER(AudioListener, Component) {}

AudioSource::AudioSource() : voice_(std::make_unique<AudioVoice>()) { Sources().push_back(this); }
AudioSource::~AudioSource() { std::erase(Sources(), this); }

// This is the live list, not a copy: creating or destroying a source while looping over it
// invalidates the iterators.
const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

// Loop is left out on purpose of the shared part: Sync sets it on the main voice alone, so
// one-shots end even when the source loops. The scale multiplies the source's volume, so 0.5 with
// a scale of 0.8 gives 0.4.
void AudioSource::Apply(AudioVoice& v, float volumeScale) const {
  v.volume = volume * volumeScale;
  v.pitch = pitch;
  v.mute = mute;
  v.spatialBlend = spatialBlend;
  v.minDistance = minDistance;
  v.maxDistance = maxDistance;
  v.rolloff = rolloff;
  v.group = outputGroup;
  if (Transform* t = transform()) v.position = t->position();
}

void AudioSource::Sync() {
  // A new clip stops the old one, as assigning a clip does in the usual engines.
  if (voice_->clip() != clip) voice_->SetClip(clip);
  voice_->loop = loop;
  Apply(*voice_, 1);
  // isPlaying is false for a paused voice, so without the second test a paused one-shot would be
  // dropped and could never resume.
  std::erase_if(oneShots_, [](const OneShot& o) { return !o.voice->isPlaying() && !o.voice->isPaused(); });
  for (auto& o : oneShots_) Apply(*o.voice, o.scale);
}

void AudioSource::Play() {
  // Comes before the pause check because it may swap the clip, and that stops the voice.
  Sync();
  if (voice_->isPaused()) {
    UnPause();  // a paused source (and its one-shots) carries on where it was
    return;
  }
  voice_->Play();
}
void AudioSource::Stop() {
  voice_->Stop();
  // Destroys the one-shot voices, so unlike paused ones they can't be resumed.
  oneShots_.clear();
}
void AudioSource::Pause() {
  voice_->Pause();
  for (auto& o : oneShots_) o.voice->Pause();
}
void AudioSource::UnPause() {
  voice_->UnPause();
  for (auto& o : oneShots_) o.voice->UnPause();
}
bool AudioSource::isPlaying() const { return voice_->isPlaying(); }
float AudioSource::time() const { return voice_->time(); }
void AudioSource::SetTime(float seconds) {
  // The clip is brought up to date first; otherwise the next Sync would swap it and stop the voice
  // after the position had been set.
  if (voice_->clip() != clip) voice_->SetClip(clip);
  voice_->SetTime(seconds);
}

// A voice of its own lets the sound overlap the main clip and earlier one-shots. The scale is
// stored with it because Sync works out the volume anew each time.
void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
  if (!c) return;  // a missing clip plays as silence
  OneShot o{std::make_unique<AudioVoice>(), volumeScale};
  o.voice->SetClip(std::move(c));
  Apply(*o.voice, volumeScale);
  o.voice->Play();
  oneShots_.push_back(std::move(o));
}

// Runs on every enable, not just the first, so a source with playOnAwake starts again after being
// disabled, which stops its one-shots too.
void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }

AudioListener::AudioListener() { Listeners().push_back(this); }
AudioListener::~AudioListener() { std::erase(Listeners(), this); }
// The volume is one global value in the backend, shared by all listeners.
float AudioListener::volume() { return Audio::ListenerVolume(); }
void AudioListener::SetVolume(float v) { Audio::SetListenerVolume(v); }
// With several enabled listeners, the one constructed first wins; the result is null when none is
// enabled.
AudioListener* AudioListener::Active() {
  for (AudioListener* l : Listeners())
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

}  // namespace bt
