/*
 * Synthesises each sound effect from seeded white noise, tones and bells, shaped by filters,
 * envelopes and offset mixing. Each result is normalised to a peak, either by Finish for one-shot
 * sounds or by Looped for sounds that repeat. Every noise source takes a fixed seed, and each
 * helper builds its signals fresh, sharing no state. GameEffects pairs each race sound with its
 * data path in list order, and MenuEffects builds the menu sounds the same way.
 */
#include "tools/datagen/effects.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Hiss of skis or a board on snow: band-limited noise with a slow swell.
SIGNAL SnowHiss(float seconds, uint32_t seed, float low, float high, float swell_hz) {
  SIGNAL s = WhiteNoise(seconds, seed);
  HighPass(s, low);
  LowPass(s, high);
  // The gain swings between 0.5 and 1.0, swell_hz times a second; Idle swells once a second.
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kSampleRate;
    s[i] *= 0.75f + 0.25f * std::sin(2.0f * kPi * swell_hz * t);
  }
  return s;
}

// A looped sound: made longer than the loop, then folded into a seamless one.
SIGNAL Looped(SIGNAL (*make)(float), float loop_seconds, float peak) {
  // Renders 0.25 s beyond the loop so MakeLoop has extra material to fold into the loop's start,
  // then normalises to the peak.
  SIGNAL s = MakeLoop(make(loop_seconds + 0.25f), loop_seconds);
  Normalise(s, peak);
  return s;
}

// Each hiss uses its own seed and band, so no two are identical.
SIGNAL Idle(float seconds) { return SnowHiss(seconds, 11, 400.0f, 2500.0f, 1.0f); }
SIGNAL Ramp(float seconds) {
  SIGNAL s = SnowHiss(seconds, 12, 150.0f, 900.0f, 2.0f);
  SIGNAL rumble = WhiteNoise(seconds, 13);
  LowPass(rumble, 120.0f);
  // The rumble, low-passed to 120 Hz, is mixed in from the start at gain 3.
  MixInto(s, rumble, 0.0f, 3.0f);
  return s;
}
SIGNAL Air(float seconds) {
  SIGNAL s = WhiteNoise(seconds, 14);
  BandPass(s, 700.0f, 700.0f, 1.2f);
  // The gain moves between 0.4 and 1.0 at 0.5 Hz, one swell per two seconds.
  for (size_t i = 0; i < s.size(); ++i) s[i] *= 0.7f + 0.3f * std::sin(2.0f * kPi * 0.5f * i / kSampleRate);
  return s;
}
SIGNAL Edge(float seconds) { return SnowHiss(seconds, 15, 1500.0f, 6000.0f, 4.0f); }
SIGNAL Boost(float seconds) {
  SIGNAL s = WhiteNoise(seconds, 16);
  BandPass(s, 1800.0f, 1800.0f, 3.0f);
  SIGNAL hum = Tone(seconds, 110.0f, 110.0f, 0.6f);
  SIGNAL shimmer = Tone(seconds, 880.0f, 880.0f);
  // The shimmer's level pulses between 0 and 1 eight times a second.
  for (size_t i = 0; i < shimmer.size(); ++i) shimmer[i] *= 0.5f + 0.5f * std::sin(2.0f * kPi * 8.0f * i / kSampleRate);
  MixInto(s, hum, 0.0f, 0.25f);
  MixInto(s, shimmer, 0.0f, 0.1f);
  return s;
}
SIGNAL Wind(float seconds) {
  SIGNAL s = WhiteNoise(seconds, 17);
  BandPass(s, 400.0f, 400.0f, 2.0f);
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kSampleRate;
    // Sines at 0.25 and 0.75 Hz both repeat every 4 s, matching Wind's 4 s loop; the gain stays
    // between 0.2 and 1.0.
    s[i] *= 0.6f + 0.25f * std::sin(2.0f * kPi * 0.25f * t) + 0.15f * std::sin(2.0f * kPi * 0.75f * t);
  }
  return s;
}
SIGNAL FlareFizz(float seconds) {
  SIGNAL s = WhiteNoise(seconds, 18);
  HighPass(s, 2500.0f);
  NOISE_SOURCE crackle(19);
  for (size_t i = 0; i < s.size(); ++i) {
    // About one sample in 900 gets a spike of up to ±3. Next and Range draw from the same stream,
    // so each spike's value depends on where the previous hits fell.
    if (crackle.Next() % 900 == 0) s[i] += crackle.Range(-3.0f, 3.0f);
  }
  return s;
}
SIGNAL Engine(float seconds) {
  // A diesel's thrum: a low pulse train with a throaty filter.
  SIGNAL s(SampleCount(seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kSampleRate;
    // A 32 Hz pulse train: each 31.25 ms cycle is 1.0 for its first 15% (about 4.7 ms) and -0.2
    // for the rest.
    const float phase = std::fmod(t * 32.0f, 1.0f);
    s[i] = phase < 0.15f ? 1.0f : -0.2f;
  }
  LowPass(s, 300.0f);
  HighPass(s, 30.0f);  // the pulse train's offset would only waste headroom
  SIGNAL rattle = WhiteNoise(seconds, 20);
  BandPass(rattle, 900.0f, 900.0f, 4.0f);
  MixInto(s, rattle, 0.0f, 0.3f);
  return s;
}
SIGNAL SnowMachine(float seconds) {
  SIGNAL s = SnowHiss(seconds, 21, 800.0f, 5000.0f, 0.5f);
  SIGNAL fan = Tone(seconds, 140.0f, 140.0f, 0.8f);
  MixInto(s, fan, 0.0f, 0.3f);
  return s;
}

// A whoosh: noise through a band-pass sweeping from one centre to another.
SIGNAL Whoosh(float seconds, uint32_t seed, float from_hz, float to_hz, float q) {
  SIGNAL s = WhiteNoise(seconds, seed);
  BandPass(s, from_hz, to_hz, q);
  Envelope(s, seconds * 0.3f, seconds * 0.5f);
  return s;
}

// A dull impact: a falling low tone and a short noise burst.
SIGNAL Thud(float pitch, uint32_t seed, float length) {
  // The tone glides down an octave (pitch to pitch × 0.5) under the noise burst, which dies within
  // about 0.04 s.
  SIGNAL s = Tone(length, pitch, pitch * 0.5f);
  Decay(s, length * 0.25f);
  SIGNAL burst = WhiteNoise(length, seed);
  LowPass(burst, 1500.0f);
  Decay(burst, 0.04f);
  MixInto(s, burst, 0.0f, 0.8f);
  Envelope(s, 0.002f, length * 0.7f);
  return s;
}

// Copies, so the caller's signal is left unnormalised.
SIGNAL Finish(const SIGNAL& s, float peak) {
  SIGNAL out = s;
  Normalise(out, peak);
  return out;
}

SIGNAL PushSki() {
  SIGNAL plant = Bell(0.08f, 1400.0f, {1.0f, 2.3f}, 0.02f);
  SIGNAL crunch = WhiteNoise(0.4f, 31);
  // The band's centre sweeps downward, from 2500 to 900 Hz.
  BandPass(crunch, 2500.0f, 900.0f, 1.5f);
  Envelope(crunch, 0.03f, 0.1f);
  MixInto(crunch, plant, 0.0f, 0.5f);
  return Finish(crunch, 0.8f);
}

SIGNAL PushBoard() {
  SIGNAL s = WhiteNoise(0.45f, 32);
  BandPass(s, 600.0f, 2400.0f, 1.5f);
  Envelope(s, 0.05f, 0.15f);
  return Finish(s, 0.8f);
}

SIGNAL Stop() {
  SIGNAL s = WhiteNoise(0.9f, 33);
  BandPass(s, 3500.0f, 800.0f, 1.2f);
  Envelope(s, 0.02f, 0.3f);
  return Finish(s, 0.85f);
}

SIGNAL Jump() {
  SIGNAL s = Whoosh(0.35f, 34, 500.0f, 2500.0f, 2.0f);
  SIGNAL pop = Thud(160.0f, 35, 0.12f);
  MixInto(s, pop, 0.0f, 0.6f);
  return Finish(s, 0.8f);
}

SIGNAL Celebrate() {
  // A bright rising "whoop" of three tones.
  SIGNAL s;
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  // Four notes start 0.11 s apart; the last is 0.5 s long and bends up 3%.
  for (int i = 0; i < 4; ++i) {
    SIGNAL note = Tone(i == 3 ? 0.5f : 0.13f, notes[i], notes[i] * (i == 3 ? 1.03f : 1.0f), 0.5f);
    Envelope(note, 0.01f, i == 3 ? 0.15f : 0.09f);
    MixInto(s, note, 0.11f * static_cast<float>(i));
  }
  return Finish(s, 0.7f);
}

SIGNAL HitPole() {
  SIGNAL s = Bell(0.7f, 520.0f, {1.0f, 2.76f, 5.4f, 8.93f}, 0.25f);
  SIGNAL knock = Thud(220.0f, 36, 0.15f);
  MixInto(s, knock, 0.0f, 0.7f);
  return Finish(s, 0.85f);
}

SIGNAL StartBeep() {
  SIGNAL s = Tone(0.3f, 880.0f, 880.0f, 0.7f);
  Envelope(s, 0.005f, 0.22f);
  return Finish(s, 0.7f);
}

SIGNAL FinishHorn() {
  // Two short blasts and a long one of a brassy chord.
  SIGNAL s;
  // Each row is {start, length}. Blasts begin at 0, 0.22 and 0.44 s, so with the 0.8 s last blast
  // the horn ends near 1.24 s.
  const float blasts[][2] = {{0.0f, 0.15f}, {0.22f, 0.15f}, {0.44f, 0.8f}};
  for (const auto& blast : blasts) {
    SIGNAL chord = Tone(blast[1], 440.0f, 440.0f, 1.0f);
    // A three-tone chord with gains 1, 0.8 and 0.7.
    MixInto(chord, Tone(blast[1], 554.37f, 554.37f, 1.0f), 0.0f, 0.8f);
    MixInto(chord, Tone(blast[1], 659.25f, 659.25f, 1.0f), 0.0f, 0.7f);
    Envelope(chord, 0.01f, blast[1] * 0.7f);
    MixInto(s, chord, blast[0]);
  }
  return Finish(s, 0.75f);
}

SIGNAL GateMiss() {
  SIGNAL s = Tone(0.45f, 220.0f, 150.0f, 1.0f);
  Envelope(s, 0.01f, 0.25f);
  return Finish(s, 0.7f);
}

SIGNAL GateMade() {
  SIGNAL s = Bell(0.5f, 1318.5f, {1.0f, 2.0f, 3.0f}, 0.15f);
  return Finish(s, 0.6f);
}

SIGNAL PickUp() {
  SIGNAL s = Tone(0.35f, 400.0f, 1600.0f, 0.6f);
  Envelope(s, 0.01f, 0.2f);
  // The bell starts at 0.3 s, as the 400 to 1600 Hz sweep nears its top, and it rings at that same
  // 1600 Hz.
  MixInto(s, Bell(0.4f, 1600.0f, {1.0f, 2.0f}, 0.1f), 0.3f, 0.6f);
  return Finish(s, 0.7f);
}

SIGNAL Token(float pitch) {
  SIGNAL s = Bell(0.3f, pitch, {1.0f, 2.0f, 4.0f}, 0.08f);
  // A second bell a fifth higher (× 1.5) enters 0.06 s later.
  MixInto(s, Bell(0.35f, pitch * 1.5f, {1.0f, 2.0f, 4.0f}, 0.1f), 0.06f, 0.8f);
  return Finish(s, 0.6f);
}

SIGNAL Token5() {
  SIGNAL s;
  const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
  // Four bells enter 0.07 s apart.
  for (int i = 0; i < 4; ++i) MixInto(s, Bell(0.4f, notes[i], {1.0f, 2.0f}, 0.1f), 0.07f * static_cast<float>(i));
  return Finish(s, 0.65f);
}

// A crowd: many voices of band-passed noise with their own swells.
SIGNAL Crowd(uint32_t seed, float seconds, float centre, float pitch_glide) {
  // Starts from full-length silence so every voice is mixed from time 0. Each of the six voices
  // has its own seed, a centre 0.7 to 1.4 times centre, a band gliding by pitch_glide, and a 2 to
  // 5 Hz swell offset in phase by v radians.
  SIGNAL s = Silence(seconds);
  NOISE_SOURCE voices(seed);
  for (int v = 0; v < 6; ++v) {
    SIGNAL voice = WhiteNoise(seconds, seed * 7 + v);
    const float c = centre * voices.Range(0.7f, 1.4f);
    BandPass(voice, c, c * pitch_glide, 6.0f);
    const float rate = voices.Range(2.0f, 5.0f);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] *= 0.6f + 0.4f * std::sin(2.0f * kPi * rate * i / kSampleRate + v);
    MixInto(s, voice, 0.0f);
  }
  Envelope(s, 0.15f, seconds * 0.6f);
  return Finish(s, 0.7f);
}

SIGNAL CowBells() {
  SIGNAL s;
  NOISE_SOURCE when(41);
  // Nine bells with bases from 380 to 520 Hz, entering every 0.1 s plus up to 0.05 s of jitter.
  for (int i = 0; i < 9; ++i) {
    const float base = when.Range(380.0f, 520.0f);
    MixInto(s, Bell(0.45f, base, {1.0f, 1.5f, 2.4f, 3.9f}, 0.12f), 0.1f * static_cast<float>(i) + when.Range(0.0f, 0.05f),
            0.6f);
  }
  return Finish(s, 0.7f);
}

SIGNAL Horn() {
  // An alphorn call: a low note rising to its fifth, breathy.
  SIGNAL s = Tone(0.6f, 174.6f, 174.6f, 0.9f);
  // The second note enters at 0.55 s, overlapping the first by 0.05 s. It ends at 1.75 s, which is
  // the breath's length.
  MixInto(s, Tone(1.2f, 261.6f, 261.6f, 0.9f), 0.55f);
  SIGNAL breath = WhiteNoise(1.75f, 42);
  BandPass(breath, 600.0f, 600.0f, 2.0f);
  MixInto(s, breath, 0.0f, 0.05f);
  Envelope(s, 0.12f, 1.3f);
  LowPass(s, 2000.0f);
  return Finish(s, 0.6f);
}

SIGNAL Yodel() {
  // Alternating chest and head tones with a quick flip between them.
  const float notes[] = {392.0f, 784.0f, 587.3f, 784.0f, 493.9f, 987.8f, 784.0f};
  SIGNAL s;
  // Each 0.22 s note starts 0.18 s after the last, so neighbours overlap by 0.04 s; the gain
  // wobbles ±5% at 6 Hz.
  float at = 0.0f;
  for (float note : notes) {
    SIGNAL tone = Tone(0.22f, note, note, 0.4f);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] *= 1.0f + 0.05f * std::sin(2.0f * kPi * 6.0f * i / kSampleRate);
    Envelope(tone, 0.03f, 0.17f);
    MixInto(s, tone, at);
    at += 0.18f;
  }
  BandPass(s, 900.0f, 900.0f, 0.8f);
  return Finish(s, 0.55f);
}

SIGNAL Wolf() {
  SIGNAL s = Tone(2.2f, 300.0f, 520.0f, 0.2f);
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    // t is the fraction of the whole 2.2 s signal: the sound rises over the first 0.44 s and fades
    // linearly from 1.32 s to the end, while the falling tone enters at 1.6 s.
    const float t = static_cast<float>(i) / static_cast<float>(n);
    s[i] *= 1.0f + 0.03f * std::sin(2.0f * kPi * 5.0f * i / kSampleRate);
    // Rises, holds, then falls away.
    s[i] *= t < 0.2f ? t / 0.2f : (t > 0.6f ? (1.0f - t) / 0.4f : 1.0f);
  }
  SIGNAL fall = Tone(0.8f, 520.0f, 330.0f, 0.2f);
  Envelope(fall, 0.05f, 0.3f);
  MixInto(s, fall, 1.6f, 0.8f);
  return Finish(s, 0.5f);
}

SIGNAL ChurchBell() { return Finish(Bell(2.0f, 330.0f, {0.5f, 1.0f, 1.19f, 1.5f, 2.0f, 2.51f}, 0.9f), 0.6f); }

}  // namespace

// The order of this list is the game's sound-list order.
std::vector<NAMED_SOUND> GameEffects() {
  return {
      {"audio/char/idle.sdp", Looped(Idle, 1.0f, 0.5f)},
      {"audio/char/push_sb.sdp", PushBoard()},
      {"audio/char/push_ski.sdp", PushSki()},
      {"audio/char/stop.sdp", Stop()},
      {"audio/char/air.sdp", Looped(Air, 1.5f, 0.5f)},
      {"audio/char/jump.sdp", Jump()},
      {"audio/char/edge.sdp", Looped(Edge, 1.0f, 0.5f)},
      {"audio/char/celb.sdp", Celebrate()},
      {"audio/char/hit.sdp", Finish(Thud(90.0f, 51, 0.4f), 0.9f)},
      {"audio/char/hit2.sdp", Finish(Thud(140.0f, 52, 0.35f), 0.9f)},
      {"audio/char/hit3.sdp", Finish(Thud(65.0f, 53, 0.5f), 0.9f)},
      {"audio/char/hitpole.sdp", HitPole()},
      {"audio/char/boost.sdp", Looped(Boost, 1.0f, 0.6f)},
      {"audio/surface/ramp.sdp", Looped(Ramp, 1.0f, 0.55f)},
      {"audio/gates/start.sdp", StartBeep()},
      {"audio/gates/finish.sdp", FinishHorn()},
      {"audio/gates/gatemiss.sdp", GateMiss()},
      {"audio/gates/gatemade.sdp", GateMade()},
      {"audio/pickups/pick_up.sdp", PickUp()},
      {"audio/pickups/token.sdp", Token(1568.0f)},
      {"audio/pickups/token5.sdp", Token5()},
      {"audio/inter/cheer.sdp", Crowd(61, 2.0f, 900.0f, 1.3f)},
      {"audio/inter/boo.sdp", Crowd(62, 1.6f, 300.0f, 0.8f)},
      {"audio/inter/bells.sdp", CowBells()},
      {"audio/ambient/wind.sdp", Looped(Wind, 4.0f, 0.6f)},
      {"audio/ambient/flare.sdp", Looped(FlareFizz, 1.0f, 0.5f)},
      {"audio/ambient/horn.sdp", Horn()},
      {"audio/ambient/yodel.sdp", Yodel()},
      {"audio/ambient/wolf.sdp", Wolf()},
      {"audio/ambient/bell.sdp", ChurchBell()},
      {"audio/ambient/engine.sdp", Looped(Engine, 1.0f, 0.6f)},
      {"audio/ambient/snow.sdp", Looped(SnowMachine, 1.0f, 0.55f)},
  };
}

std::vector<NAMED_SOUND> MenuEffects() {
  SIGNAL move = Tone(0.06f, 1200.0f, 1400.0f, 0.3f);
  Envelope(move, 0.003f, 0.03f);
  SIGNAL select = Bell(0.3f, 880.0f, {1.0f, 2.0f, 3.0f}, 0.08f);
  MixInto(select, Bell(0.3f, 1318.5f, {1.0f, 2.0f, 3.0f}, 0.08f), 0.07f);
  SIGNAL back = Tone(0.15f, 900.0f, 500.0f, 0.3f);
  Envelope(back, 0.005f, 0.08f);
  SIGNAL error = Tone(0.25f, 180.0f, 170.0f, 1.0f);
  Envelope(error, 0.005f, 0.18f);
  MixInto(error, Tone(0.25f, 185.0f, 175.0f, 1.0f), 0.0f, 0.7f);
  SIGNAL course = Whoosh(0.4f, 71, 400.0f, 3000.0f, 2.0f);
  MixInto(course, Bell(0.4f, 1046.5f, {1.0f, 2.0f}, 0.1f), 0.2f, 0.3f);
  SIGNAL record;
  const float fanfare[] = {784.0f, 987.8f, 1174.7f, 1568.0f};
  // Four bells enter 0.09 s apart.
  for (int i = 0; i < 4; ++i) MixInto(record, Bell(0.5f, fanfare[i], {1.0f, 2.0f, 3.0f}, 0.15f), 0.09f * i);
  SIGNAL rank = Bell(0.08f, 2400.0f, {1.0f, 2.7f}, 0.02f);
  return {
      {"audio/menu/move.sdp", Finish(move, 0.5f)},     {"audio/menu/select.sdp", Finish(select, 0.6f)},
      {"audio/menu/back.sdp", Finish(back, 0.5f)},     {"audio/menu/error.sdp", Finish(error, 0.6f)},
      {"audio/menu/course.sdp", Finish(course, 0.6f)}, {"audio/menu/record.sdp", Finish(record, 0.6f)},
      {"audio/menu/rank.sdp", Finish(rank, 0.5f)},
  };
}
