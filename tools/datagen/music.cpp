#include "tools/datagen/music.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// General MIDI programs and drum keys in use.
enum PROGRAM { kGlockenspiel = 9, kStrings = 48, kTrumpet = 56, kFingeredBass = 33, kSquareLead = 80, kWarmPad = 89 };
enum DRUM { kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49 };
constexpr int kDrumChannel = 9;

struct NOTE {
  double beat;    // start, in beats from the piece's start
  double length;  // in beats
  int channel;
  int key;
  int velocity;
};

// A piece being written: notes placed by bar and beat.
class SCORE {
 public:
  void Add(double beat, double length, int channel, int key, int velocity) {
    notes_.push_back({beat, length, channel, key, velocity});
  }
  const std::vector<NOTE>& Notes() const { return notes_; }

 private:
  std::vector<NOTE> notes_;
};

struct PART_SETUP {
  int channel;
  int program;
  int volume;  // channel volume controller, 0..127
};

// FluidSynth builds its shared tables (unit conversions, interpolation,
// default modulators) in the first new_fluid_synth of the process, after it
// has marked them built: a synthesiser made meanwhile on another thread (the
// race music and the jingle are rendered side by side) may start from
// half-built tables and play other samples. The first one is made here, and
// every other waits for it.
void BuildSynthTablesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_settings_t* settings = new_fluid_settings();
    if (fluid_synth_t* synth = new_fluid_synth(settings)) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
  });
}

// Plays the score through a fresh synthesiser and returns the mono mix,
// `seconds` plus `tail` long.
SIGNAL Render(const std::string& sound_font, const std::vector<PART_SETUP>& parts, const SCORE& score, double beats_per_second,
              double seconds, double tail) {
  BuildSynthTablesOnce();
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (fluid_synth_sfload(synth, sound_font.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    throw std::runtime_error("cannot load the sound font " + sound_font);
  }
  for (const PART_SETUP& part : parts) {
    if (part.channel != kDrumChannel) fluid_synth_program_change(synth, part.channel, part.program);
    fluid_synth_cc(synth, part.channel, 7, part.volume);
  }

  struct EVENT {
    long sample;
    bool on;
    const NOTE* note;
  };
  std::vector<EVENT> events;
  for (const NOTE& note : score.Notes()) {
    const long on = std::lround(note.beat / beats_per_second * kSampleRate);
    const long off = std::lround((note.beat + note.length) / beats_per_second * kSampleRate);
    events.push_back({on, true, &note});
    events.push_back({off, false, &note});
  }
  // Offs before ons at the same moment, so a repeated key restarts cleanly.
  std::stable_sort(events.begin(), events.end(), [](const EVENT& a, const EVENT& b) {
    return a.sample != b.sample ? a.sample < b.sample : (!a.on && b.on);
  });

  const long total = std::lround((seconds + tail) * kSampleRate);
  std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
  long written = 0;
  size_t next = 0;
  while (written < total) {
    while (next < events.size() && events[next].sample <= written) {
      const NOTE& note = *events[next].note;
      if (events[next].on) {
        fluid_synth_noteon(synth, note.channel, note.key, note.velocity);
      } else {
        fluid_synth_noteoff(synth, note.channel, note.key);
      }
      ++next;
    }
    long until = next < events.size() ? std::min(total, events[next].sample) : total;
    until = std::max(until, written + 1);
    const int count = static_cast<int>(until - written);
    fluid_synth_write_float(synth, count, left.data() + written, 0, 1, right.data() + written, 0, 1);
    written = until;
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);

  SIGNAL mono(static_cast<size_t>(total));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (left[i] + right[i]);
  return mono;
}

enum CHANNEL { kBassChannel = 0, kPadChannel = 1, kLeadChannel = 2, kBellChannel = 3, kBrassChannel = 4 };

// A minor: Am, F, C, G, each chord one bar (root, third, fifth as MIDI keys
// around middle C).
const int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};

void Drums(SCORE& score, int bar, bool busy) {
  const double b = bar * 4.0;
  for (int beat = 0; beat < 4; ++beat) {
    score.Add(b + beat, 0.25, kDrumChannel, beat % 2 == 0 ? kKick : kSnare, beat % 2 == 0 ? 110 : 95);
    score.Add(b + beat, 0.25, kDrumChannel, kClosedHat, 70);
    score.Add(b + beat + 0.5, 0.25, kDrumChannel, busy && beat == 3 ? kOpenHat : kClosedHat, 55);
  }
  if (busy) score.Add(b + 2.5, 0.25, kDrumChannel, kKick, 90);
}

void Bass(SCORE& score, int bar) {
  const int root = kChords[bar % 4][0] - 24;
  const double b = bar * 4.0;
  const double steps[] = {0.0, 1.0, 1.5, 2.5, 3.0};
  for (double step : steps) score.Add(b + step, 0.45, kBassChannel, step == 2.5 ? root + 12 : root, 100);
}

void Pad(SCORE& score, int bar) {
  for (int key : kChords[bar % 4]) score.Add(bar * 4.0, 3.9, kPadChannel, key, 70);
}

// The tune over four bars, as (beat within the phrase, length, key).
struct PHRASE_NOTE {
  double beat, length;
  int key;
};
const PHRASE_NOTE kTuneA[] = {
    {0, 1, 76},   {1, 1, 81},   {2, 1, 84},   {3, 0.5, 83},  {3.5, 0.5, 81}, {4, 1, 81},   {5, 1, 77},
    {6, 1, 81},   {7, 1, 84},   {8, 1.5, 79}, {9.5, 0.5, 76}, {10, 1, 79},  {11, 1, 84},  {12, 1, 83},
    {13, 1, 79},  {14, 1, 74},  {15, 1, 83},
};
const PHRASE_NOTE kTuneB[] = {
    {0, 0.5, 81},  {0.5, 0.5, 83}, {1, 1, 84},    {2, 1, 88},  {3, 1, 86},  {4, 1.5, 84}, {5.5, 0.5, 81},
    {6, 2, 77},    {8, 0.5, 79},   {8.5, 0.5, 81}, {9, 1, 84}, {10, 1, 88}, {11, 1, 91}, {12, 2, 86},
    {14, 1, 83},   {15, 1, 79},
};

template <size_t N>
void Tune(SCORE& score, int first_bar, const PHRASE_NOTE (&tune)[N], int channel, int transpose, int velocity) {
  for (const PHRASE_NOTE& n : tune) score.Add(first_bar * 4.0 + n.beat, n.length * 0.95, channel, n.key + transpose, velocity);
}

// Sparkling arpeggios of the chord tones, two octaves up.
void Arpeggio(SCORE& score, int bar) {
  const int* chord = kChords[bar % 4];
  for (int step = 0; step < 8; ++step) {
    const int key = chord[step % 3] + 12 * (1 + (step / 3) % 2);
    score.Add(bar * 4.0 + step * 0.5, 0.45, kBellChannel, key, 60);
  }
}

}  // namespace

std::string DefaultSoundFont() {
#ifdef DATAGEN_SOUND_FONT
  return DATAGEN_SOUND_FONT;
#else
  return "";
#endif
}

SIGNAL RaceMusic(const std::string& sound_font) {
  // 132 beats a minute would not give whole seconds; 120 does: a bar is 2 s.
  const double beats_per_second = 2.0;
  const int bars = 24;
  SCORE score;
  for (int bar = 0; bar < bars; ++bar) {
    const bool busy = bar >= 8;
    Drums(score, bar, busy);
    Bass(score, bar);
    Pad(score, bar);
    if (bar >= 16) Arpeggio(score, bar);
  }
  score.Add(0.0, 1.0, kDrumChannel, kCrash, 90);
  score.Add(32.0, 1.0, kDrumChannel, kCrash, 90);
  score.Add(64.0, 1.0, kDrumChannel, kCrash, 90);
  Tune(score, 8, kTuneA, kLeadChannel, -12, 90);
  Tune(score, 12, kTuneB, kLeadChannel, -12, 90);
  Tune(score, 16, kTuneA, kLeadChannel, -12, 95);
  Tune(score, 20, kTuneB, kLeadChannel, -12, 95);

  const std::vector<PART_SETUP> parts = {{kBassChannel, kFingeredBass, 110},
                                         {kPadChannel, kWarmPad, 80},
                                         {kLeadChannel, kSquareLead, 75},
                                         {kBellChannel, kGlockenspiel, 70},
                                         {kDrumChannel, 0, 100}};
  const double seconds = bars * 4.0 / beats_per_second;
  SIGNAL music = FoldTail(Render(sound_font, parts, score, beats_per_second, seconds, 3.0), static_cast<float>(seconds));
  Normalise(music, 0.8f);
  return music;
}

SIGNAL TopThreeJingle(const std::string& sound_font) {
  const double beats_per_second = 2.5;
  SCORE score;
  const int fanfare[] = {72, 76, 79};
  for (int i = 0; i < 3; ++i) score.Add(i * 0.33, 0.3, kBrassChannel, fanfare[i], 110);
  for (int key : {72, 76, 79, 84}) score.Add(1.0, 3.0, kBrassChannel, key, 115);
  for (int key : {60, 64, 67}) score.Add(1.0, 3.0, kPadChannel, key, 90);
  for (int i = 0; i < 6; ++i) score.Add(1.0 + i * 0.25, 0.25, kBellChannel, 84 + (i % 3) * 4, 80);
  score.Add(1.0, 1.0, kDrumChannel, kCrash, 100);
  score.Add(1.0, 0.5, kDrumChannel, kKick, 110);
  const std::vector<PART_SETUP> parts = {
      {kBrassChannel, kTrumpet, 110}, {kPadChannel, kStrings, 90}, {kBellChannel, kGlockenspiel, 80}, {kDrumChannel, 0, 100}};
  SIGNAL jingle = Render(sound_font, parts, score, beats_per_second, 1.6, 1.4);
  Envelope(jingle, 0.0f, 2.6f);
  Normalise(jingle, 0.8f);
  return jingle;
}
