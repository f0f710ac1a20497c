// musicmaker: turns the game's song sheets into MIDI files for FluidSynth,
// and cuts the rendered audio into seamless loops.
//
//   musicmaker midi SONGS.json OUTDIR [NAME...]   writes OUTDIR/<name>.mid
//   musicmaker crop SONGS.json NAME IN.wav OUT.wav
//
// A song sheet gives tempo, key, a chord per bar and the parts that play
// over them (melody, counter-melody, comping, bass, drums); melodies are
// written by a seeded generator that follows the chords and repeats phrases
// by the song's form, so the same sheet always gives the same notes.
//
// The MIDI file holds the loop three times. The rendered second pass,
// [L, 2L), already carries the reverb and release tails of the first, so
// played in a loop it joins up; the synth's reverb is modulated, though, so
// its tail differs a little from pass to pass. `crop` therefore cuts the
// second pass out and blends its first 50 ms in from the start of the third
// pass (the true continuation of its end), then sets the loudness.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

// Ticks: a quarter is 480, an eighth 240 and a bar 1920. Bars are fixed at four quarters, and the
// generators place notes in eighths or sixteenths of them.
constexpr int kPpq = 480;
constexpr int kEighth = kPpq / 2;
constexpr int kBar = kPpq * 4;

// A xorshift generator. Its sequence is the song: one added, dropped or reordered draw changes the
// notes that come after it.
struct Rng {
  uint32_t s;
  // Xorshift never leaves a zero state, so zero is replaced by 1.
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) { if (!s) s = 1; }
  uint32_t Next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
  // An empty or reversed range returns lo without drawing, which leaves the sequence where it was.
  int Range(int lo, int hiExclusive) { return hiExclusive <= lo ? lo : lo + (int)(Next() % (uint32_t)(hiExclusive - lo)); }
  bool Chance(int percent) { return Range(0, 100) < percent; }
};

// Tick counts from the start of the loop, and length is in ticks too. For drums, pitch holds the
// key of the drum.
struct Note {
  int tick, length, pitch, velocity;
};

struct Track {
  std::string name;
  int channel = 0, program = 0, volume = 100, pan = 64, reverb = 40;
  std::vector<Note> notes;
};

struct Chord {
  int root = 0;              // pitch class
  int bass = -1;             // slash bass pitch class, -1 = root
  std::vector<int> tones;    // intervals from root
};

// Reads a note name at s[i] and moves i past the letter and one accidental, so the caller can go
// on from there. The letter must be A to G because it indexes the table. Adding 12 wraps C flat
// from -1 to 11.
int PitchClass(const std::string& s, size_t& i) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  int pc = base[s[i] - 'A'];
  ++i;
  if (i < s.size() && s[i] == '#') { ++pc; ++i; }
  else if (i < s.size() && s[i] == 'b') { --pc; ++i; }
  return (pc + 12) % 12;
}

// Splits a symbol into root, quality and optional slash bass: "Am7/G" gives root 9, quality "m7"
// and bass 7. The quality must match a table entry exactly, otherwise it throws.
Chord ParseChord(const std::string& sym) {
  if (sym.empty() || sym[0] < 'A' || sym[0] > 'G') throw std::runtime_error("bad chord '" + sym + "'");
  Chord c;
  size_t i = 0;
  c.root = PitchClass(sym, i);
  std::string q, rest = sym.substr(i);
  size_t slash = rest.find('/');
  q = rest.substr(0, slash);
  if (slash != std::string::npos) {
    size_t j = slash + 1;
    c.bass = PitchClass(rest, j);
  }
  static const std::map<std::string, std::vector<int>> kinds = {
      {"", {0, 4, 7}},        {"m", {0, 3, 7}},      {"7", {0, 4, 7, 10}}, {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"sus4", {0, 5, 7}},  {"sus2", {0, 2, 7}},  {"dim", {0, 3, 6}},
      {"6", {0, 4, 7, 9}},    {"m6", {0, 3, 7, 9}},  {"add9", {0, 4, 7, 14}}, {"aug", {0, 4, 8}}};
  auto it = kinds.find(q);
  if (it == kinds.end()) throw std::runtime_error("unknown chord quality in '" + sym + "'");
  c.tones = it->second;
  return c;
}

bool IsChordTone(const Chord& c, int pitch) {
  // Octaves are ignored, and the second modulo handles negative differences: for D (2) over G (7)
  // the fifth gives 2 - 7 - 7 = -12, a match.
  for (int t : c.tones) if (((pitch - c.root - t) % 12 + 12) % 12 == 0) return true;
  return false;
}

// Nearest pitch to `p` that is a chord tone.
int SnapToChord(const Chord& c, int p) {
  // Searches outwards, testing below before above, so ties go down: D (62) over C major becomes
  // 60, not 64. Six semitones each way reach all twelve pitch classes, so the fallback below is
  // only for a chord without tones.
  for (int d = 0; d < 7; ++d) {
    if (IsChordTone(c, p - d)) return p - d;
    if (IsChordTone(c, p + d)) return p + d;
  }
  return p;
}

struct Song {
  std::string name;
  int tempo = 120;
  int bars = 16;
  int key = 0;
  bool minor = false;
  uint32_t seed = 1;
  std::vector<Chord> chords;  // one per bar
  Json parts;
  std::string form = "AABA";
};

// Scale steps used for melodies in one bar: the key's scale, with any note a
// semitone away from a chord tone bent onto it (a raised seventh in minor).
std::vector<int> BarScale(const Song& s, const Chord& c) {
  // The result keeps seven steps, which DegreeToPitch relies on. In A minor over E7 the step 10
  // (G) becomes 11 (G sharp), since G sharp is in the chord and not yet in the scale.
  std::vector<int> steps = s.minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 10} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};
  for (int& st : steps) {
    int pc = (s.key + st) % 12;
    if (IsChordTone(c, pc)) continue;
    if (IsChordTone(c, pc + 1) && !IsChordTone(c, pc - 1)) {
      // A step is not raised onto a pitch the scale already has. Over C major in C, B stays B,
      // because raising it would only double the C.
      bool used = false;
      for (int o : steps) if ((s.key + o) % 12 == (pc + 1) % 12) used = true;
      if (!used) ++st;
    }
  }
  return steps;
}

int DegreeToPitch(const std::vector<int>& scale, int key, int octave, int degree) {
  // Rounding down rather than towards zero keeps negative degrees right. In C major at octave 5,
  // degree 9 is the third an octave up, 88, and degree -1 is the B below the tonic, 71.
  int o = (int)std::floor(degree / 7.0);
  int d = degree - o * 7;
  return 12 * (octave + 1 + o) + key + scale[d];
}

// Rhythm cells of one bar, in eighths.
const std::vector<std::vector<int>>& Cells(const std::string& style) {
  // The lengths in a cell must add up to 8, or the notes would leave a gap or run into the next
  // bar.
  static const std::vector<std::vector<int>> lyrical = {{2, 2, 4}, {4, 2, 2}, {2, 2, 2, 2}, {3, 1, 4}, {6, 2}, {2, 1, 1, 4}};
  static const std::vector<std::vector<int>> busy = {{1, 1, 2, 2, 2}, {2, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}, {2, 2, 1, 1, 2},
                                                     {3, 1, 2, 2}, {2, 2, 2, 1, 1}};
  static const std::vector<std::vector<int>> bouncy = {{1, 1, 1, 1, 1, 1, 2}, {2, 1, 1, 2, 1, 1}, {1, 2, 1, 2, 2},
                                                       {1, 1, 2, 1, 1, 2}, {3, 3, 2}};
  if (style == "busy") return busy;
  if (style == "bouncy") return bouncy;
  // An unknown style falls back to lyrical without an error, unlike an unknown comp, bass or drum
  // pattern.
  return lyrical;
}

// Moves are relative and have one entry per rhythm entry. A repeated phrase thus keeps its shape
// but takes its pitches from the chords under it and from where the line stands.
struct Phrase {
  std::vector<std::vector<int>> rhythm;  // per bar
  std::vector<std::vector<int>> moves;   // per bar: degree change per note
};

Phrase MakePhrase(Rng& r, const std::string& style, int bars) {
  Phrase p;
  const auto& cells = Cells(style);
  for (int b = 0; b < bars; ++b) {
    // The phrase ends on a calmer bar, 2 + 6 eighths or, four times in ten, 4 + 4. The other bars
    // draw a cell of the style.
    std::vector<int> cell = b == bars - 1 ? std::vector<int>{2, 6} : cells[r.Range(0, (int)cells.size())];
    if (b == bars - 1 && r.Chance(40)) cell = {4, 4};
    p.rhythm.push_back(cell);
    std::vector<int> mv;
    for (size_t i = 0; i < cell.size(); ++i) {
      int roll = r.Range(0, 100);
      // Out of 100 rolls, about 55 move by one degree, 25 by two, 12 stay and 8 leap by three. The
      // direction is an even draw afterwards.
      int step = roll < 55 ? 1 : roll < 80 ? 2 : roll < 92 ? 0 : 3;
      if (r.Chance(50)) step = -step;
      mv.push_back(step);
    }
    p.moves.push_back(mv);
  }
  return p;
}

void WriteMelody(const Song& s, const Json& part, Rng& r, Track& t) {
  const std::string style = part.value("style", "lyrical");
  const int octave = part.value("octave", 5);
  const int phraseBars = 4;
  const int range = part.value("range", 9);  // scale degrees either side of the tonic
  // One phrase per letter of the form, made when the letter first comes up. AABA therefore draws
  // two phrases and plays the first one three times.
  std::map<char, Phrase> phrases;
  // Starts on the third of the scale and is never reset between phrases, so a repeat may begin at
  // another height.
  int degree = 2;
  for (int start = 0, pi = 0; start < s.bars; start += phraseBars, ++pi) {
    char letter = s.form[pi % s.form.size()];
    int bars = std::min(phraseBars, s.bars - start);
    // Made at full length even when fewer bars remain; a short last group plays just the first
    // bars of it.
    if (!phrases.count(letter)) phrases[letter] = MakePhrase(r, style, phraseBars);
    const Phrase& ph = phrases[letter];
    int prev = -1;
    for (int b = 0; b < bars; ++b) {
      const Chord& c = s.chords[start + b];
      auto scale = BarScale(s, c);
      int tick = (start + b) * kBar, pos = 0;
      const bool last = start + b == s.bars - 1;
      for (size_t i = 0; i < ph.rhythm[b].size(); ++i) {
        int len = ph.rhythm[b][i];
        degree += ph.moves[b][i];
        // Turns the line back at the limits. With range 9 these are 9 and -4: from degree 8 a move
        // of 3 gives 11, which then drops by 7 to 4.
        if (degree > range) degree -= 2 * std::abs(ph.moves[b][i]) + 1;
        if (degree < -range / 2) degree += 2 * std::abs(ph.moves[b][i]) + 1;
        int pitch = DegreeToPitch(scale, s.key, octave, degree);
        if (pos % 4 == 0 || len >= 4) pitch = SnapToChord(c, pitch);  // strong beats sit on the chord
        if (last && i + 1 == ph.rhythm[b].size()) {
          // The loop's last note leads home: the nearest tonic or fifth.
          int best = pitch;
          // Searches outwards like SnapToChord, with the lower pitch winning ties. In C, 64 goes
          // to 67, three away, rather than to 60.
          for (int d = 0; d < 7; ++d) {
            if ((pitch - d - s.key) % 12 == 0 || (pitch - d - s.key - 7) % 12 == 0) { best = pitch - d; break; }
            if ((pitch + d - s.key) % 12 == 0 || (pitch + d - s.key - 7) % 12 == 0) { best = pitch + d; break; }
          }
          pitch = best;
        }
        // Only single eighths after the start of the bar can drop out, and only they cost a draw
        // here.
        bool rest = len <= 1 && pos > 0 && r.Chance(8);
        if (!rest && pitch != prev) {
          int vel = part.value("volume", 100) - 8 + (pos % 4 == 0 ? 10 : 0) + r.Range(-5, 6);
          // Notes at the start of each half bar get 10 more: volume 100 gives 97 to 107 there and
          // 87 to 97 elsewhere. Ending 20 ticks early separates a note from the next.
          t.notes.push_back({tick + pos * kEighth, len * kEighth - 20, pitch, std::clamp(vel, 20, 127)});
        } else if (!rest && pitch == prev && !t.notes.empty()) {
          // A repeated pitch is played softer, with no accent and no random draw.
          t.notes.push_back({tick + pos * kEighth, len * kEighth - 20, pitch, std::clamp(part.value("volume", 100) - 15, 20, 127)});
        }
        prev = pitch;
        pos += len;
      }
    }
  }
}

// Long notes on chord tones, moving by the smallest step (voice leading).
void WriteCounter(const Song& s, const Json& part, Rng& r, Track& t) {
  const int octave = part.value("octave", 4);
  const int every = part.value("every", 4);  // in eighths
  // Starts four semitones above the key note. From here on each note is chosen relative to the one
  // before, across bar lines.
  int cur = 12 * (octave + 1) + s.key + 4;
  for (int b = 0; b < s.bars; ++b) {
    const Chord& c = s.chords[b];
    for (int pos = 0; pos < 8; pos += every) {
      int best = cur, bestDist = 99;
      // Takes the closest chord tone within five semitones, the lower one on a tie. Holding the
      // current note has no distance to beat, so it is let through only 30 percent of the time to
      // keep the line moving.
      for (int p = cur - 5; p <= cur + 5; ++p)
        if (IsChordTone(c, p) && std::abs(p - cur) < bestDist && (p != cur || r.Chance(30))) { best = p; bestDist = std::abs(p - cur); }
      cur = best;
      int vel = part.value("volume", 80) + r.Range(-4, 5);
      t.notes.push_back({b * kBar + pos * kEighth, every * kEighth - 30, cur, std::clamp(vel, 20, 127)});
    }
  }
}

std::vector<int> Voicing(const Chord& c, int octave) {
  std::vector<int> v;
  int base = 12 * (octave + 1);
  for (int tone : c.tones) {
    int p = base + c.root + tone;
    while (p >= base + 12 + 5) p -= 12;  // keep the chord in a narrow band
    v.push_back(p);
  }
  // Folding down can put a tone below the root, so the order must be restored for the arpeggio. G7
  // at octave 4 is 67, 71, 74, 77; 77 reaches the limit and becomes 65, giving 65, 67, 71, 74.
  std::sort(v.begin(), v.end());
  return v;
}

void WriteComp(const Song& s, const Json& part, Rng& r, Track& t) {
  const std::string pat = part.value("pattern", "offbeat");
  const int octave = part.value("octave", 4), vol = part.value("volume", 70);
  for (int b = 0; b < s.bars; ++b) {
    auto v = Voicing(s.chords[b], octave);
    int bar = b * kBar;
    auto chord = [&](int pos, int len, int vel) {
      // Each voice draws its own velocity, so chords with more tones use more of the random
      // sequence.
      for (int p : v) t.notes.push_back({bar + pos * kEighth, len * kEighth - 15, p, std::clamp(vel + r.Range(-4, 5), 20, 127)});
    };
    if (pat == "offbeat") {
      for (int pos = 1; pos < 8; pos += 2) chord(pos, 1, vol);
    } else if (pat == "stabs") {
      chord(2, 1, vol);
      chord(6, 1, vol);
    } else if (pat == "pad") {
      chord(0, 8, vol);
    } else if (pat == "pulse8") {
      for (int pos = 0; pos < 8; ++pos) chord(pos, 1, vol - (pos % 2 ? 12 : 0));
    } else if (pat == "arp") {
      // Up the chord, to the lowest note an octave higher, and back down without the bottom note.
      // Four tones make exactly eight eighths; a triad makes six, so the bar ends with its first
      // two again.
      std::vector<int> seq = v;
      seq.push_back(v[0] + 12);
      for (int i = (int)v.size() - 1; i > 0; --i) seq.push_back(v[i]);
      for (int pos = 0; pos < 8; ++pos)
        t.notes.push_back({bar + pos * kEighth, kEighth - 10, seq[pos % seq.size()], std::clamp(vol - (pos % 2 ? 10 : 0) + r.Range(-4, 5), 20, 127)});
    } else {
      throw std::runtime_error("unknown comp pattern '" + pat + "'");
    }
  }
}

void WriteBass(const Song& s, const Json& part, Rng& r, Track& t) {
  const std::string pat = part.value("pattern", "oompah");
  const int octave = part.value("octave", 2), vol = part.value("volume", 95);
  for (int b = 0; b < s.bars; ++b) {
    const Chord& c = s.chords[b];
    // The last bar looks ahead to the first, so a walking bass leads back into the loop.
    const Chord& next = s.chords[(b + 1) % s.bars];
    int root = 12 * (octave + 1) + (c.bass >= 0 ? c.bass : c.root);
    int fifth = 12 * (octave + 1) + c.root + 7;
    // Keeps the fifth near a slash bass. For F/C at octave 2 the bass is 36 and the fifth 48, so
    // it drops to 36.
    if (fifth - root > 9) fifth -= 12;
    // The second chord tone, which is a fourth or a second in the suspended chords.
    int third = 12 * (octave + 1) + c.root + c.tones[1];
    int bar = b * kBar;
    auto n = [&](int pos, int len, int p, int vel) {
      t.notes.push_back({bar + pos * kEighth, len * kEighth - 30, p, std::clamp(vel + r.Range(-4, 5), 20, 127)});
    };
    if (pat == "oompah") {
      n(0, 2, root, vol);
      n(4, 2, fifth, vol - 10);
    } else if (pat == "walk") {
      int nextRoot = 12 * (octave + 1) + next.root;
      // Comes in from the side of the current bass note, one or two semitones off the next root:
      // from C (36) to F (41) it plays 40 or 39.
      int approach = nextRoot + (nextRoot > root ? -1 : 1) * (r.Chance(50) ? 1 : 2);
      n(0, 2, root, vol);
      n(2, 2, third, vol - 12);
      n(4, 2, fifth, vol - 6);
      n(6, 2, approach, vol - 12);
    } else if (pat == "pulse") {
      for (int pos = 0; pos < 8; ++pos) n(pos, 1, pos == 6 ? fifth : root, vol - (pos % 2 ? 14 : 0));
    } else if (pat == "bounce") {
      n(0, 1, root, vol);
      n(3, 1, root + 12, vol - 15);
      n(4, 1, fifth, vol - 5);
      n(6, 1, root + 12, vol - 15);
      n(7, 1, fifth, vol - 20);
    } else {
      throw std::runtime_error("unknown bass pattern '" + pat + "'");
    }
  }
}

void WriteDrums(const Song& s, const Json& part, Rng& r, Track& t) {
  const std::string pat = part.value("pattern", "light");
  const int vol = part.value("volume", 80);
  auto hit = [&](int tick, int key, int vel) { t.notes.push_back({tick, 60, key, std::clamp(vel + r.Range(-6, 7), 10, 127)}); };
  for (int b = 0; b < s.bars; ++b) {
    int bar = b * kBar;
    // Fills fall on each eighth bar and on the last one; a 12-bar song has them in bars 8 and 12.
    const bool fill = b == s.bars - 1 || (b % 8 == 7);
    // Drums run on sixteenths, 120 ticks apart. Hits are drawn in the order of the tests below, so
    // moving a test changes later velocities.
    for (int st = 0; st < 16; ++st) {
      int tick = bar + st * kPpq / 4;
      if (pat == "light") {
        if (st == 0 || st == 8) hit(tick, 36, vol);
        if (st == 4 || st == 12) hit(tick, 37, vol - 15);
        if (st % 2 == 0) hit(tick, 70, vol - 35 + (st % 4 == 2 ? 8 : 0));
        if (fill && st >= 12 && st % 2 == 0) hit(tick, 54, vol - 20);
      } else if (pat == "bouncy") {
        if (st == 0 || st == 3 || st == 8 || st == 11) hit(tick, 36, vol - (st % 4 ? 12 : 0));
        if (st == 4 || st == 12) hit(tick, 39, vol - 5);
        if (st % 2 == 0) hit(tick, st == 14 ? 46 : 42, vol - 30);
        // The fill grows louder, from vol - 1 at step 12 to vol + 5 at step 15, before the random
        // part.
        if (fill && st >= 12) hit(tick, 38, vol - 25 + st * 2);
      } else if (pat == "drive") {
        if (st % 4 == 0) hit(tick, 36, vol);
        if (st == 4 || st == 12) hit(tick, 38, vol - 5);
        if (st % 2 == 0) hit(tick, 42, vol - 30 + (st % 4 ? 0 : 6));
        if (b % 8 == 0 && st == 0) hit(tick, 49, vol - 15);
        // The key stays at 50 for four steps, then goes down from 47 to 44.
        if (fill && st >= 8) hit(tick, st < 12 ? 50 : 47 - (st - 12), vol - 15);
      } else if (pat == "march") {
        if (st == 0 || st == 8) hit(tick, 36, vol);
        if (st == 4 || st == 12) hit(tick, 38, vol - 10);
        if (st == 14) hit(tick, 38, vol - 40);
        if (st % 2 == 0) hit(tick, 42, vol - 32);
      } else {
        throw std::runtime_error("unknown drum pattern '" + pat + "'");
      }
    }
  }
}

Song ReadSong(const std::string& name, const Json& j) {
  Song s;
  s.name = name;
  // Tempo, bars, chords and parts are required and throw when missing; the other fields have
  // defaults.
  s.tempo = j.at("tempo");
  s.bars = j.at("bars");
  std::string key = j.value("key", "C");
  size_t i = 0;
  s.key = PitchClass(key, i);
  s.minor = j.value("scale", "major") == "minor";
  s.seed = j.value("seed", 1u);
  s.form = j.value("form", "AABA");
  std::vector<std::string> syms;
  std::string all = j.at("chords"), cur;
  // The added space flushes the last symbol. Bar lines separate symbols just as spaces do, and
  // runs of either give no empty entries.
  for (char ch : all + " ") {
    if (ch == ' ' || ch == '|') { if (!cur.empty()) syms.push_back(cur); cur.clear(); }
    else cur += ch;
  }
  if (syms.empty()) throw std::runtime_error("no chords");
  // Each symbol fills a whole bar and the list repeats as needed: four chords over 16 bars are
  // played four times.
  for (int b = 0; b < s.bars; ++b) s.chords.push_back(ParseChord(syms[b % syms.size()]));
  s.parts = j.at("parts");
  return s;
}

// Frames of one loop at `rate`; the tempo must give a whole number of them.
int64_t LoopFrames(const Song& s, int rate) { return (int64_t)s.bars * 4 * 60 * rate / s.tempo; }

// MIDI's variable-length number: seven bits a byte, highest group first, the top bit set on all
// but the last. 480 becomes 0x83 0x60, and zero still takes one byte.
void Var(std::vector<uint8_t>& o, uint32_t v) {
  uint8_t b[5];
  int n = 0;
  do { b[n++] = v & 0x7f; v >>= 7; } while (v);
  while (n--) o.push_back((uint8_t)(b[n] | (n ? 0x80 : 0)));
}

// Events carry absolute ticks and must be in ascending order, because each is written as its
// distance from the one before.
std::vector<uint8_t> TrackChunk(const std::vector<std::pair<int, std::vector<uint8_t>>>& events, int endTick) {
  std::vector<uint8_t> body;
  int last = 0;
  for (auto& [tick, bytes] : events) {
    Var(body, (uint32_t)(tick - last));
    body.insert(body.end(), bytes.begin(), bytes.end());
    last = tick;
  }
  // Puts the end of the track at endTick, so tracks end together even if their last notes do not;
  // a later event pushes it back.
  Var(body, (uint32_t)std::max(0, endTick - last));
  body.insert(body.end(), {0xff, 0x2f, 0x00});
  std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
  // The chunk header holds the body's length, high byte first, so the body has to be complete by
  // now.
  uint32_t n = (uint32_t)body.size();
  for (int i = 3; i >= 0; --i) out.push_back((uint8_t)(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> MakeMidi(const Song& s) {
  // All parts share this generator in sheet order, so adding, removing or moving a part changes
  // the notes of the parts after it.
  Rng r(s.seed);
  std::vector<Track> tracks;
  int nextChannel = 0;
  for (const Json& p : s.parts) {
    Track t;
    std::string role = p.at("role");
    t.name = role;
    t.program = p.value("program", 0);
    t.volume = p.value("level", 100);
    t.pan = p.value("pan", 64);
    t.reverb = p.value("reverb", 40);
    // MIDI keeps the tenth channel, index 9, for percussion; the other parts count up from 0 and
    // step over it.
    if (role == "drums") t.channel = 9;
    else { t.channel = nextChannel++; if (nextChannel == 9) ++nextChannel; }
    if (role == "melody") WriteMelody(s, p, r, t);
    else if (role == "counter") WriteCounter(s, p, r, t);
    else if (role == "comp") WriteComp(s, p, r, t);
    else if (role == "bass") WriteBass(s, p, r, t);
    else if (role == "drums") WriteDrums(s, p, r, t);
    else throw std::runtime_error("unknown part role '" + role + "'");
    tracks.push_back(std::move(t));
  }
  const int loopTicks = s.bars * kBar;
  const int endTick = 3 * loopTicks;
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  // One more than the parts, for the tempo track that comes first in this format 1 file.
  uint16_t ntr = (uint16_t)(tracks.size() + 1);
  file.push_back((uint8_t)(ntr >> 8));
  file.push_back((uint8_t)ntr);
  file.push_back((uint8_t)(kPpq >> 8));
  file.push_back((uint8_t)kPpq);
  // MIDI states tempo as microseconds per quarter: 120 beats a minute gives 500000.
  uint32_t usPerQuarter = (uint32_t)(60000000 / s.tempo);
  std::vector<std::pair<int, std::vector<uint8_t>>> meta = {
      {0, {0xff, 0x51, 0x03, (uint8_t)(usPerQuarter >> 16), (uint8_t)(usPerQuarter >> 8), (uint8_t)usPerQuarter}},
      {0, {0xff, 0x58, 0x04, 4, 2, 24, 8}}};
  auto chunk = TrackChunk(meta, endTick);
  file.insert(file.end(), chunk.begin(), chunk.end());
  for (const Track& t : tracks) {
    std::vector<std::pair<int, std::vector<uint8_t>>> ev;
    uint8_t ch = (uint8_t)t.channel;
    // Instrument and controllers go in at tick 0 ahead of the notes, so the first note already
    // sounds with them.
    ev.push_back({0, {(uint8_t)(0xc0 | ch), (uint8_t)t.program}});
    ev.push_back({0, {(uint8_t)(0xb0 | ch), 7, (uint8_t)t.volume}});
    ev.push_back({0, {(uint8_t)(0xb0 | ch), 10, (uint8_t)t.pan}});
    ev.push_back({0, {(uint8_t)(0xb0 | ch), 91, (uint8_t)t.reverb}});
    ev.push_back({0, {(uint8_t)(0xb0 | ch), 93, 0}});
    // Offs sort before ons at the same tick, so repeated pitches retrigger.
    std::vector<std::tuple<int, int, int, int>> raw;  // tick, on?, pitch, vel
    for (int pass = 0; pass < 3; ++pass)
      for (const Note& n : t.notes) {
        int p = std::clamp(n.pitch, 0, 127);
        raw.emplace_back(n.tick + pass * loopTicks, 1, p, n.velocity);
        // The least length of 10 ticks keeps an off after its own on. At an equal tick the sort
        // would put the off first and leave the note sounding.
        raw.emplace_back(n.tick + pass * loopTicks + std::max(n.length, 10), 0, p, 0);
      }
    std::stable_sort(raw.begin(), raw.end(), [](auto& a, auto& b) {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
      return std::get<1>(a) < std::get<1>(b);
    });
    for (auto& [tick, on, p, vel] : raw)
      ev.push_back({tick, {(uint8_t)((on ? 0x90 : 0x80) | ch), (uint8_t)p, (uint8_t)(on ? vel : 0)}});
    auto c = TrackChunk(ev, endTick);
    file.insert(file.end(), c.begin(), c.end());
  }
  return file;
}

Json LoadSheet(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  // Comments are allowed in the sheet. A syntax error throws and is reported by main.
  return Json::parse(in, nullptr, true, true);
}

// Samples are interleaved, so sample c of frame f is at f * channels + c.
struct Wav {
  int rate = 0, channels = 0;
  std::vector<int16_t> s;
};

bool ReadWav(const std::string& path, Wav& w) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
  auto u16 = [&](size_t o) { return (unsigned)b[o] | ((unsigned)b[o + 1] << 8); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  size_t pos = 12;
  int bits = 0;
  // Walks the chunks and skips those it does not know. The format chunk must come before the data,
  // since bits is still 0 otherwise and the file is refused.
  while (pos + 8 <= b.size()) {
    unsigned len = u32(pos + 4);
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      w.channels = (int)u16(pos + 10);
      w.rate = (int)u32(pos + 12);
      bits = (int)u16(pos + 22);
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (bits != 16) return false;
      // A data chunk may claim more than the file holds, so the length is cut to the bytes
      // present.
      size_t n = std::min<size_t>(len, b.size() - pos - 8) / 2;
      w.s.resize(n);
      for (size_t i = 0; i < n; ++i) w.s[i] = (int16_t)u16(pos + 8 + 2 * i);
      return true;
    }
    // Chunks are padded to an even size: a length of 5 moves on by 8 + 6 bytes.
    pos += 8 + len + (len & 1);
  }
  return false;
}

// Low byte first, as WAV numbers are stored.
void Put(std::ofstream& f, uint32_t v, int bytes) { for (int i = 0; i < bytes; ++i) f.put((char)(v >> (8 * i))); }

int Crop(const Json& sheet, const std::string& name, const std::string& in, const std::string& out) {
  Song s = ReadSong(name, sheet.at("songs").at(name));
  Wav w;
  if (!ReadWav(in, w) || w.channels < 1) { std::cerr << "musicmaker: cannot read " << in << "\n"; return 1; }
  const int64_t L = LoopFrames(s, w.rate);
  const size_t ch = (size_t)w.channels;
  // A twentieth of a second, 1600 frames at 32000 Hz.
  const int64_t blend = w.rate / 20;
  // The second pass and the blend's worth of the third are read below, hence two loops and a
  // little more.
  if ((int64_t)(w.s.size() / ch) < 2 * L + blend) { std::cerr << "musicmaker: " << in << " is shorter than two loops\n"; return 1; }
  std::vector<double> x((size_t)L * ch);
  double sum = 0, peak = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = w.s[(size_t)L * ch + i] / 32768.0;
    if ((int64_t)(i / ch) < blend) {
      // The weight belongs to the frame, so its channels fade alike. Frame 0 is purely third pass,
      // which follows the loop's end without a step; halfway through, the two passes are mixed
      // equally.
      double a = (double)(i / ch) / blend;
      x[i] = x[i] * a + (w.s[(size_t)2 * L * ch + i] / 32768.0) * (1.0 - a);
    }
    sum += x[i] * x[i];
    peak = std::max(peak, std::fabs(x[i]));
  }
  // Loudness: an RMS of -17 dBFS sits near -14 LUFS for this material;
  // the peak stays under -1 dBFS.
  double rms = std::sqrt(sum / std::max<size_t>(x.size(), 1));
  // The target in dB becomes an amplitude: -17 is about 0.141, so a measured level of 0.2 gives a
  // gain near 0.71. Silence keeps a gain of 1 to avoid dividing by zero.
  double gain = rms > 0 ? std::pow(10.0, sheet.value("rms_db", -17.0) / 20.0) / rms : 1.0;
  // The peak limit wins over loudness, so spiky material ends up quieter than the target.
  if (peak * gain > 0.89) gain = 0.89 / peak;
  std::ofstream f(out, std::ios::binary);
  // Sizes come before the samples in the file: two bytes per sample, and 36 more header bytes
  // after the RIFF size field.
  uint32_t data = (uint32_t)(x.size() * 2);
  f.write("RIFF", 4); Put(f, 36 + data, 4); f.write("WAVE", 4);
  f.write("fmt ", 4); Put(f, 16, 4); Put(f, 1, 2); Put(f, (uint32_t)ch, 2); Put(f, (uint32_t)w.rate, 4);
  Put(f, (uint32_t)(w.rate * ch * 2), 4); Put(f, (uint32_t)(ch * 2), 2); Put(f, 16, 2);
  f.write("data", 4); Put(f, data, 4);
  // Scaling by 32767 keeps a full-scale +1.0 within 16 bits.
  for (double v : x) Put(f, (uint32_t)(uint16_t)(int16_t)std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0), 2);
  if (!f) { std::cerr << "musicmaker: cannot write " << out << "\n"; return 1; }
  std::cout << name << ": " << (double)L / w.rate << " s loop, gain " << 20 * std::log10(gain) << " dB\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: musicmaker midi SONGS.json OUTDIR [NAME...]\n"
                      "       musicmaker crop SONGS.json NAME IN.wav OUT.wav\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  try {
    if (argc >= 4 && std::string(argv[1]) == "midi") {
      Json sheet = LoadSheet(argv[2]);
      // Used only for the check below; the MIDI data itself does not depend on it. Crop takes its
      // rate from the WAV instead.
      int rate = sheet.value("rate", 32000);
      std::vector<std::string> only(argv + 4, argv + argc);
      for (auto& [name, j] : sheet.at("songs").items()) {
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
        Song s = ReadSong(name, j);
        // Whole frames per loop, and whole 64-frame synth blocks, so the two
        // passes render alike and the cut lands on the same beat.
        if (((int64_t)s.bars * 4 * 60 * rate) % ((int64_t)s.tempo * 64) != 0) {
          // 16 bars at tempo 120 and 32000 Hz make 16000 whole blocks and pass; at tempo 110 they
          // make 17454.5 and end the run, with earlier songs already written.
          std::cerr << "musicmaker: " << name << ": tempo " << s.tempo << " gives a loop of a fractional block count\n";
          return 1;
        }
        auto midi = MakeMidi(s);
        std::ofstream f(std::string(argv[3]) + "/" + name + ".mid", std::ios::binary);
        f.write(reinterpret_cast<const char*>(midi.data()), (std::streamsize)midi.size());
        if (!f) { std::cerr << "musicmaker: cannot write " << name << ".mid\n"; return 1; }
      }
      return 0;
    }
    // Other argument counts fall through to the usage text and exit code 2, while failures during
    // the work give 1.
    if (argc == 6 && std::string(argv[1]) == "crop") return Crop(LoadSheet(argv[2]), argv[3], argv[4], argv[5]);
  } catch (const std::exception& e) {
    std::cerr << "musicmaker: " << e.what() << "\n";
    return 1;
  }
  std::cerr << usage;
  return 2;
}
