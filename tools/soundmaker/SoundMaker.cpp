// soundmaker: synthesises the game's sound effects from short recipes.
//
//   soundmaker RECIPES.json OUTDIR [NAME...]
//
// Writes OUTDIR/<name>.wav (16-bit mono) for every recipe (or the named
// ones). The output depends only on the recipe text: noise comes from a
// seeded generator, so a run gives the same bytes every time.
//
// A recipe is a list of layers mixed together, then normalised to a peak:
//   "coin": {"peak": -6, "layers": [
//     {"wave": "square", "notes": [988, 1319], "step": 0.07, "env": [0.002, 0.03, 0.5, 0.15], "length": 0.3}]}
// Layer keys: wave (sine triangle square saw noise), start, length, gain,
// freq (number or [from, to]), sweep ("exp" or "lin"), notes + step
// (an arpeggio), duty (square), vibrato [rate, semitones], tremolo
// [rate, depth], fm [ratio, index], env [attack, decay, sustain, release]
// or decay (a plain exponential fall, seconds to -60 dB), filter
// {"type": "low|high|band", "freq": n or [from, to], "q": n}, crush (bits),
// repeat {"count": n, "every": s, "pitch": semitones per repeat, "gain": factor per repeat}.
// Sound keys: layers, peak (dBFS), loop (seconds of cross-fade that make
// the end run into the start), reverb [mix, seconds].
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
#include "tools/Usage.h"

using Json = nlohmann::json;

namespace {

constexpr double kTau = 6.283185307179586;
int gRate = 22050;

struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
  float Next() {  // -1..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (float)((double)s / 2147483648.0 - 1.0);
  }
};

uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Two-pole state-variable filter (Chamberlin), stable for cutoffs well
// below a sixth of the sample rate; cutoffs are clamped to stay there.
struct Svf {
  double low = 0, band = 0;
  double Run(double x, double freq, double q, int type) {
    double f = 2.0 * std::sin(M_PI * std::min(freq, gRate / 6.5) / gRate);
    double damp = 1.0 / std::max(q, 0.5);
    double high = x - low - damp * band;
    band += f * high;
    low += f * band;
    return type == 0 ? low : type == 1 ? high : band;
  }
};

double Param(const Json& j, const char* key, double fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

// A value that may sweep: number, or [from, to] moving over the layer.
struct Sweep {
  double from = 0, to = 0;
  bool exp = true;
  double At(double t) const {
    if (from == to) return from;
    if (exp && from > 0 && to > 0) return from * std::pow(to / from, t);
    return from + (to - from) * t;
  }
};
Sweep ReadSweep(const Json& j, double fallback, bool exp) {
  Sweep s;
  s.exp = exp;
  if (j.is_number()) s.from = s.to = j.get<double>();
  else if (j.is_array() && j.size() == 2) { s.from = j[0].get<double>(); s.to = j[1].get<double>(); }
  else s.from = s.to = fallback;
  return s;
}

double Envelope(const Json& L, double t, double len) {
  if (L.contains("decay")) {
    double d = std::max(Param(L, "decay", 0.2), 1e-3);
    double a = Param(L, "attack", 0.002);
    double e = t < a ? t / a : std::exp(-6.9 * (t - a) / d);
    double tail = len - t;  // avoid a click at the cut
    return tail < 0.005 ? e * std::max(tail, 0.0) / 0.005 : e;
  }
  double a = 0.005, d = 0.05, s = 0.7, r = 0.1;
  if (auto it = L.find("env"); it != L.end() && it->is_array() && it->size() == 4) {
    a = (*it)[0].get<double>(); d = (*it)[1].get<double>(); s = (*it)[2].get<double>(); r = (*it)[3].get<double>();
  }
  double rel = std::max(len - r, 0.0);
  double v;
  if (t < a) v = t / std::max(a, 1e-6);
  else if (t < a + d) v = 1.0 - (1.0 - s) * (t - a) / std::max(d, 1e-6);
  else v = s;
  if (t > rel) {
    double atRel = rel < a ? rel / std::max(a, 1e-6) : rel < a + d ? 1.0 - (1.0 - s) * (rel - a) / std::max(d, 1e-6) : s;
    v = atRel * std::max(0.0, 1.0 - (t - rel) / std::max(r, 1e-6));
  }
  return v;
}

void RenderLayer(const Json& L, uint32_t seed, std::vector<double>& out) {
  const std::string wave = L.value("wave", "sine");
  const double start = Param(L, "start", 0);
  const double len = Param(L, "length", 0.3);
  const double gain = Param(L, "gain", 1.0);
  const bool expSweep = L.value("sweep", "exp") == "exp";
  const Sweep freq = ReadSweep(L.value("freq", Json()), 440, expSweep);
  std::vector<double> notes;
  if (auto it = L.find("notes"); it != L.end()) for (auto& n : *it) notes.push_back(n.get<double>());
  const double step = Param(L, "step", 0.1);
  const double duty = Param(L, "duty", 0.5);
  double vibRate = 0, vibDepth = 0, tremRate = 0, tremDepth = 0, fmRatio = 0, fmIndex = 0;
  if (auto it = L.find("vibrato"); it != L.end()) { vibRate = (*it)[0]; vibDepth = (*it)[1]; }
  if (auto it = L.find("tremolo"); it != L.end()) { tremRate = (*it)[0]; tremDepth = (*it)[1]; }
  if (auto it = L.find("fm"); it != L.end()) { fmRatio = (*it)[0]; fmIndex = (*it)[1]; }
  int filterType = -1;
  Sweep ffreq;
  double fq = 0.707;
  if (auto it = L.find("filter"); it != L.end()) {
    std::string ft = it->value("type", "low");
    filterType = ft == "low" ? 0 : ft == "high" ? 1 : 2;
    ffreq = ReadSweep(it->value("freq", Json()), 1000, true);
    fq = Param(*it, "q", 0.707);
  }
  const double crush = Param(L, "crush", 0);
  Rng rng(seed);
  Svf svf;
  double phase = 0, fmPhase = 0, noiseHold = 0;
  const size_t n = (size_t)(len * gRate);
  const size_t first = (size_t)(start * gRate);
  if (out.size() < first + n) out.resize(first + n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double t = (double)i / gRate, u = len > 0 ? t / len : 0;
    double f = notes.empty() ? freq.At(u) : notes[std::min((size_t)(t / step), notes.size() - 1)];
    if (vibDepth != 0) f *= std::pow(2.0, vibDepth * std::sin(kTau * vibRate * t) / 12.0);
    double pm = 0;
    if (fmRatio > 0) {
      fmPhase += f * fmRatio / gRate;
      pm = fmIndex * std::sin(kTau * fmPhase);
    }
    phase += f / gRate;
    phase -= std::floor(phase);
    double p = phase + pm / kTau;
    p -= std::floor(p);
    double s;
    if (wave == "sine") s = std::sin(kTau * p);
    else if (wave == "triangle") s = 1.0 - 4.0 * std::fabs(p - 0.5);
    // A pulse other than 50 % sits off centre; taking its mean out keeps the
    // sound from starting and ending on a thump (and from wasting headroom).
    else if (wave == "square") s = (p < duty ? 1.0 : -1.0) - (2.0 * duty - 1.0);
    else if (wave == "saw") s = 2.0 * p - 1.0;
    else {
      // Noise; "freq" (when given) is the rate at which it changes.
      if (L.contains("freq")) {
        if (phase < f / gRate) noiseHold = rng.Next();
        s = noiseHold;
      } else {
        s = rng.Next();
      }
    }
    if (filterType >= 0) s = svf.Run(s, ffreq.At(u), fq, filterType);
    if (crush > 0) { double q = std::pow(2.0, crush - 1); s = std::round(s * q) / q; }
    double amp = Envelope(L, t, len) * gain;
    if (tremDepth > 0) amp *= 1.0 - tremDepth * 0.5 * (1.0 + std::sin(kTau * tremRate * t));
    out[first + i] += s * amp;
  }
}

void RenderSound(const std::string& name, const Json& recipe, std::vector<double>& out) {
  const Json& layers = recipe.at("layers");
  for (size_t li = 0; li < layers.size(); ++li) {
    const Json& L = layers[li];
    const uint32_t seed = Hash(name) ^ (uint32_t)(li * 0x45d9f3bu) ^ (uint32_t)Param(L, "seed", 0);
    if (auto rep = L.find("repeat"); rep != L.end()) {
      int count = rep->value("count", 1);
      double every = Param(*rep, "every", 0.1), pitch = Param(*rep, "pitch", 0), g = Param(*rep, "gain", 1);
      double jitter = Param(*rep, "jitter", 0);
      Rng jr(seed ^ 0xabcdefu);
      for (int k = 0; k < count; ++k) {
        Json copy = L;
        copy.erase("repeat");
        double semis = pitch * k + jitter * jr.Next();
        double scale = std::pow(2.0, semis / 12.0);
        auto shift = [&](Json& v) {
          if (v.is_number()) v = v.get<double>() * scale;
          else if (v.is_array()) for (auto& x : v) x = x.get<double>() * scale;
        };
        if (copy.contains("freq")) shift(copy["freq"]);
        if (copy.contains("notes")) shift(copy["notes"]);
        copy["start"] = Param(L, "start", 0) + every * k;
        copy["gain"] = Param(L, "gain", 1) * std::pow(g, k);
        RenderLayer(copy, seed + (uint32_t)k * 7919u, out);
      }
    } else {
      RenderLayer(L, seed, out);
    }
  }
  if (auto rv = recipe.find("reverb"); rv != recipe.end()) {
    // A few feedback combs: enough room for booms and fanfares.
    double mix = (*rv)[0], secs = (*rv)[1];
    const int delays[] = {1116, 1188, 1277, 1356};
    size_t tail = (size_t)(secs * gRate);
    out.resize(out.size() + tail, 0.0);
    std::vector<double> wet(out.size(), 0.0);
    for (int d0 : delays) {
      int d = d0 * gRate / 44100;
      double fb = std::pow(0.001, (double)d / (secs * gRate));
      std::vector<double> buf(out.size(), 0.0);
      for (size_t i = 0; i < out.size(); ++i) {
        double y = out[i] + (i >= (size_t)d ? fb * buf[i - d] : 0.0);
        buf[i] = y;
        wet[i] += y * 0.25;
      }
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] = out[i] * (1.0 - mix) + wet[i] * mix;
  }
  if (recipe.contains("loop")) {
    // Cross-fade the tail over the head so the sound loops without a seam.
    size_t x = (size_t)(Param(recipe, "loop", 0.5) * gRate);
    if (x * 2 < out.size()) {
      size_t n = out.size() - x;
      for (size_t i = 0; i < x; ++i) {
        double a = (double)i / x;
        out[i] = out[i] * a + out[n + i] * (1.0 - a);
      }
      out.resize(n);
    }
  }
  double peak = 0;
  for (double v : out) peak = std::max(peak, std::fabs(v));
  double target = std::pow(10.0, Param(recipe, "peak", -6) / 20.0);
  double k = peak > 0 ? target / peak : 0;
  for (double& v : out) v *= k;
  if (!recipe.contains("loop")) {
    // Drop the inaudible end of reverb tails (below -60 dBFS).
    size_t end = out.size();
    while (end > 0 && std::fabs(out[end - 1]) < 1e-3) --end;
    out.resize(std::min(out.size(), end + (size_t)(0.01 * gRate)));
  }
}

void Put32(std::ofstream& f, uint32_t v) { for (int i = 0; i < 4; ++i) f.put((char)(v >> (8 * i))); }
void Put16(std::ofstream& f, uint16_t v) { f.put((char)v); f.put((char)(v >> 8)); }

bool WriteWav(const std::string& path, const std::vector<double>& s) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  uint32_t data = (uint32_t)s.size() * 2;
  f.write("RIFF", 4); Put32(f, 36 + data); f.write("WAVE", 4);
  f.write("fmt ", 4); Put32(f, 16); Put16(f, 1); Put16(f, 1); Put32(f, (uint32_t)gRate); Put32(f, (uint32_t)gRate * 2);
  Put16(f, 2); Put16(f, 16);
  f.write("data", 4); Put32(f, data);
  for (double v : s) Put16(f, (uint16_t)(int16_t)std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  return (bool)f;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: soundmaker RECIPES.json OUTDIR [NAME...]\n"
                      "  renders the sound recipes (all, or the NAMEs) into OUTDIR as .ogg files\n";
  if (int status = bt::tools::CheckUsage(argc, argv, 3, usage); status >= 0) return status;
  Json doc;
  try {
    std::ifstream in(argv[1]);
    if (!in) { std::cerr << "soundmaker: cannot read " << argv[1] << "\n"; return 1; }
    doc = Json::parse(in, nullptr, true, true);
  } catch (const std::exception& e) {
    std::cerr << "soundmaker: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  gRate = doc.value("rate", 22050);
  std::vector<std::string> only(argv + 3, argv + argc);
  int made = 0;
  for (auto& [name, recipe] : doc.at("sounds").items()) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    std::vector<double> s;
    try {
      RenderSound(name, recipe, s);
    } catch (const std::exception& e) {
      std::cerr << "soundmaker: recipe '" << name << "': " << e.what() << "\n";
      return 1;
    }
    std::string path = std::string(argv[2]) + "/" + name + ".wav";
    if (!WriteWav(path, s)) { std::cerr << "soundmaker: cannot write " << path << "\n"; return 1; }
    ++made;
  }
  std::cout << "soundmaker: " << made << " sounds\n";
  return 0;
}
