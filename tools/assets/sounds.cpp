#include "sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace dn7::tools {

namespace {

constexpr double kTwoPi = 2 * M_PI;

enum class Wave { sine, triangle, square, saw, bell, pluck };

// One synthesised note. Times in seconds, frequencies in Hz.
struct Note {
  double start = 0;
  double length = 0.2;
  double freq = 440;
  double amp = 0.5;
  Wave wave = Wave::sine;
  double attack = 0.004;
  double decay = 0;      // time constant of the exponential fall; 0 holds the level
  double release = 0.03;  // fade before the note's end
  double glideTo = 0;    // > 0: the pitch slides to this frequency over the note
  double vibrato = 0;    // depth in semitones, at 5.5 Hz
};

double midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A band-limited oscillator built from partials, so nothing aliases.
double waveAt(Wave wave, double phase, double t, double freq) {
  switch (wave) {
    case Wave::sine: return std::sin(phase);
    case Wave::triangle: {
      double s = 0;
      for (int k = 1; k <= 9; k += 2)
        if (k * freq < 16000) s += ((k / 2) % 2 ? -1.0 : 1.0) * std::sin(k * phase) / (k * k);
      return s * 8 / (M_PI * M_PI);
    }
    case Wave::square: {
      double s = 0;
      for (int k = 1; k <= 11; k += 2)
        if (k * freq < 16000) s += std::sin(k * phase) / k;
      return s * 0.9;
    }
    case Wave::saw: {
      double s = 0;
      for (int k = 1; k <= 12; ++k)
        if (k * freq < 16000) s += std::sin(k * phase) / k;
      return s * 0.6;
    }
    case Wave::bell: {
      // Two-operator FM whose brightness dies away faster than the tone.
      double index = 2.2 * std::exp(-t / 0.12);
      return std::sin(phase + index * std::sin(3.5 * phase));
    }
    case Wave::pluck: {
      double s = 0;
      for (int k = 1; k <= 8; ++k)
        if (k * freq < 16000) s += std::sin(k * phase) * std::exp(-t * 9.0 * k) / k;
      return s;
    }
  }
  return 0;
}

class Track {
 public:
  Track(double seconds, bool loop)
      : samples_(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f), loop_(loop) {}

  double seconds() const { return samples_.size() / double(kSampleRate); }
  std::vector<float>& samples() { return samples_; }

  // Adds one note; in a loop the part past the end wraps round to the start.
  void add(const Note& n) {
    const long first = std::lround(n.start * kSampleRate);
    const long count = std::lround(n.length * kSampleRate);
    double phase = 0;
    for (long i = 0; i < count; ++i) {
      double t = i / double(kSampleRate);
      double f = n.freq;
      if (n.glideTo > 0) f = n.freq * std::pow(n.glideTo / n.freq, t / n.length);
      if (n.vibrato > 0) f *= std::pow(2.0, n.vibrato / 12 * std::sin(kTwoPi * 5.5 * t));
      double env = std::min(1.0, t / std::max(n.attack, 1e-4));
      if (n.decay > 0) env *= std::exp(-t / n.decay);
      double left = n.length - t;
      if (left < n.release) env *= std::max(0.0, left / n.release);
      put(first + i, n.amp * env * waveAt(n.wave, phase, t, f));
      phase += kTwoPi * f / kSampleRate;
      if (phase > 1e4) phase = std::fmod(phase, kTwoPi);
    }
  }

  // Filtered noise shaped by `envelope(t)` over [start, start + length). The low-pass
  // `cutoff` (Hz) smooths it; `highPass` removes the rumble under the cutoff.
  void noise(double start, double length, double amp, double cutoff, bool highPass,
             std::uint32_t seed, const std::function<double(double)>& envelope) {
    const long first = std::lround(start * kSampleRate);
    const long count = std::lround(length * kSampleRate);
    std::uint32_t state = seed * 2654435761u + 12345u;
    const double a = 1 - std::exp(-kTwoPi * cutoff / kSampleRate);
    double low = 0, lowLow = 0;
    for (long i = 0; i < count; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      double white = (state / 4294967295.0) * 2 - 1;
      low += a * (white - low);
      lowLow += 0.02 * (low - lowLow);
      double v = highPass ? (white - low) : (low - lowLow);
      // A half-millisecond rise, so even a tick does not jump from silence.
      double rise = std::min(1.0, i / (kSampleRate * 0.0005));
      put(first + i, amp * rise * envelope(i / double(kSampleRate)) * v);
    }
  }

  // Noise that is itself periodic over the whole loop: the filters run twice round
  // the buffer, so their state at the end is the state the start was made from.
  void loopNoise(double amp, double cutoff, std::uint32_t seed,
                 const std::function<double(double)>& envelope) {
    const size_t n = samples_.size();
    std::vector<double> white(n);
    std::uint32_t state = seed * 2654435761u + 777u;
    for (double& w : white) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      w = (state / 4294967295.0) * 2 - 1;
    }
    const double a = 1 - std::exp(-kTwoPi * cutoff / kSampleRate);
    double low = 0, lowLow = 0;
    for (int pass = 0; pass < 3; ++pass)
      for (size_t i = 0; i < n; ++i) {
        low += a * (white[i] - low);
        lowLow += 0.01 * (low - lowLow);
        if (pass == 2) samples_[i] += float(amp * envelope(i / double(kSampleRate)) * (low - lowLow));
      }
  }

 private:
  void put(long index, double value) {
    long n = static_cast<long>(samples_.size());
    if (loop_) index = ((index % n) + n) % n;
    if (index >= 0 && index < n) samples_[index] += static_cast<float>(value);
  }

  std::vector<float> samples_;
  bool loop_;
};

// A chord progression with bass, plucked arpeggio, soft pad and hats: the two
// background loops. `chords` are MIDI roots with a minor flag; one chord a bar of four
// beats at `bpm`.
void backgroundLoop(Track& t, double bpm, const std::vector<std::pair<int, bool>>& chords,
                    std::uint32_t seed, double brightness) {
  const double beat = 60.0 / bpm, bar = 4 * beat;
  for (size_t c = 0; c < chords.size(); ++c) {
    const int root = chords[c].first;
    const int third = root + (chords[c].second ? 3 : 4), fifth = root + 7;
    const double t0 = c * bar;
    // Bass on beats 1 and 3, a fifth on 2 and 4.
    for (int b = 0; b < 4; ++b)
      t.add(Note{.start = t0 + b * beat, .length = beat * 0.9, .freq = midi((b % 2 ? fifth : root) - 24),
                 .amp = 0.32, .wave = Wave::triangle, .attack = 0.01, .decay = 0.35, .release = 0.05});
    // Arpeggio in eighths.
    const int arp[8] = {root, third, fifth, root + 12, fifth, third, root + 12, fifth};
    for (int e = 0; e < 8; ++e)
      t.add(Note{.start = t0 + e * beat / 2, .length = beat * 0.7, .freq = midi(arp[e] + 12),
                 .amp = 0.11 * brightness, .wave = Wave::pluck, .attack = 0.003, .decay = 0.25,
                 .release = 0.04});
    // Pad, swelling in and out inside the bar.
    for (int n : {root, third, fifth})
      t.add(Note{.start = t0, .length = bar, .freq = midi(n), .amp = 0.05, .wave = Wave::sine,
                 .attack = 0.4, .decay = 0, .release = 0.5});
    // Off-beat hats.
    for (int b = 0; b < 4; ++b)
      t.noise(t0 + b * beat + beat / 2, 0.05, 0.08 * brightness, 6000, true,
              seed + static_cast<std::uint32_t>(c * 4 + b),
              [](double s) { return std::exp(-s / 0.012); });
  }
  // A melody bell on the first beat of every bar.
  for (size_t c = 0; c < chords.size(); ++c)
    t.add(Note{.start = c * bar, .length = 0.8, .freq = midi(chords[c].first + 24),
               .amp = 0.07 * brightness, .wave = Wave::bell, .attack = 0.003, .decay = 0.3,
               .release = 0.1});
}

// A brass-like chord stab: saws with a little vibrato.
void brass(Track& t, double start, double length, const std::vector<int>& notes, double amp) {
  for (int n : notes)
    t.add(Note{.start = start, .length = length, .freq = midi(n), .amp = amp, .wave = Wave::saw,
               .attack = 0.02, .decay = 0, .release = std::min(0.25, length / 3), .vibrato = 0.12});
}

void bells(Track& t, double start, double step, const std::vector<int>& notes, double amp,
           double decay = 0.25) {
  for (size_t i = 0; i < notes.size(); ++i)
    t.add(Note{.start = start + i * step, .length = decay * 4, .freq = midi(notes[i]), .amp = amp,
               .wave = Wave::bell, .attack = 0.002, .decay = decay, .release = 0.05});
}

SoundClip clip(std::string name, Track& t, bool loop) {
  return SoundClip{"sounds/" + std::move(name) + ".ogg", std::move(t.samples()), loop};
}

}  // namespace

std::vector<SoundClip> synthesiseSounds() {
  std::vector<SoundClip> clips;
  {  // A reel lands: a soft thunk with a wooden clack.
    Track t(0.24, false);
    t.add(Note{.length = 0.22, .freq = 160, .amp = 0.8, .attack = 0.002, .decay = 0.05,
               .glideTo = 60});
    t.add(Note{.length = 0.06, .freq = 880, .amp = 0.18, .wave = Wave::triangle, .attack = 0.001,
               .decay = 0.015});
    t.noise(0, 0.05, 0.35, 2500, false, 1, [](double s) { return std::exp(-s / 0.01); });
    clips.push_back(clip("reelStopSound", t, false));
  }
  {  // Spinning reels: a ratchet of 16 ticks and a low whir, periodic over 0.96 s.
    const double L = 0.96;
    Track t(L, true);
    for (int i = 0; i < 16; ++i) {
      // Ticks sit between the loop's ends, so the wrap falls in the quiet whir.
      const double at = (i + 0.5) * L / 16;
      t.add(Note{.start = at, .length = 0.03, .freq = i % 2 ? 1700.0 : 1900.0, .amp = 0.22,
                 .wave = Wave::triangle, .attack = 0.001, .decay = 0.006, .release = 0.005});
      t.noise(at, 0.02, 0.25, 3000, true, 100 + i,
              [](double s) { return std::exp(-s / 0.004); });
    }
    t.loopNoise(0.5, 400, 7, [L](double s) { return 0.7 + 0.3 * std::sin(kTwoPi * 16 * s / L); });
    t.add(Note{.length = L, .freq = 96 / L, .amp = 0.05,
               .attack = 0, .release = 0});
    clips.push_back(clip("reelSpinSound", t, true));
  }
  {  // Counting the win: coin blips, periodic over 0.48 s.
    const double L = 0.48;
    Track t(L, true);
    const int notes[8] = {88, 91, 88, 93, 88, 91, 95, 91};
    for (int i = 0; i < 8; ++i)
      t.add(Note{.start = i * L / 8, .length = 0.12, .freq = midi(notes[i]), .amp = 0.35,
                 .wave = Wave::bell, .attack = 0.001, .decay = 0.035, .release = 0.02});
    clips.push_back(clip("winCount", t, true));
  }
  {  // Pulling the lever: a rising whoosh ending in a click.
    Track t(0.42, false);
    t.noise(0, 0.38, 0.5, 1800, false, 3,
            [](double s) { return std::sin(M_PI * std::min(1.0, s / 0.38)); });
    t.add(Note{.length = 0.34, .freq = 260, .amp = 0.25, .wave = Wave::triangle, .attack = 0.02,
               .release = 0.05, .glideTo = 820});
    t.add(Note{.start = 0.33, .length = 0.08, .freq = 1320, .amp = 0.3, .wave = Wave::bell,
               .attack = 0.001, .decay = 0.03});
    clips.push_back(clip("spinStartSound", t, false));
  }
  {  // Bet up: a coin clink.
    Track t(0.18, false);
    t.add(Note{.length = 0.17, .freq = 2093, .amp = 0.4, .attack = 0.001, .decay = 0.045});
    t.add(Note{.length = 0.17, .freq = 3136, .amp = 0.25, .attack = 0.001, .decay = 0.03});
    t.add(Note{.start = 0.03, .length = 0.14, .freq = 5274, .amp = 0.12, .attack = 0.001,
               .decay = 0.02});
    clips.push_back(clip("betIncrease", t, false));
  }
  {  // Payout over: a bright two-note chime.
    Track t(0.75, false);
    bells(t, 0, 0.1, {84, 91}, 0.4, 0.18);
    clips.push_back(clip("spinEnded", t, false));
  }
  {  // Nudges: a springy boing up, two different voices.
    Track a(0.3, false);
    a.add(Note{.length = 0.28, .freq = 440, .amp = 0.45, .wave = Wave::square, .attack = 0.003,
               .decay = 0.12, .release = 0.04, .glideTo = 880});
    clips.push_back(clip("nudge1", a, false));
    Track b(0.3, false);
    b.add(Note{.length = 0.28, .freq = 523, .amp = 0.55, .wave = Wave::triangle, .attack = 0.003,
               .decay = 0.12, .release = 0.04, .glideTo = 1046});
    b.add(Note{.start = 0.02, .length = 0.2, .freq = 1568, .amp = 0.12, .wave = Wave::bell,
               .attack = 0.002, .decay = 0.06});
    clips.push_back(clip("nudge2", b, false));
  }
  {  // A wild lands: a falling sparkle and a soft thump.
    Track t(0.95, false);
    bells(t, 0, 0.055, {103, 100, 96, 91, 88, 84}, 0.22, 0.14);
    t.add(Note{.start = 0.3, .length = 0.35, .freq = 110, .amp = 0.6, .attack = 0.003,
               .decay = 0.09, .glideTo = 55});
    t.noise(0, 0.9, 0.12, 7000, true, 4, [](double s) { return std::exp(-s / 0.25); });
    clips.push_back(clip("wildDrop", t, false));
  }
  {  // Jackpot: a brass fanfare, a held chord and a cascade of bells.
    Track t(3.2, false);
    brass(t, 0.0, 0.16, {60}, 0.16);
    brass(t, 0.16, 0.16, {64}, 0.16);
    brass(t, 0.32, 0.16, {67}, 0.16);
    brass(t, 0.48, 2.3, {60, 64, 67, 72}, 0.1);
    bells(t, 0.6, 0.09, {84, 88, 91, 96, 91, 96, 100, 103, 100, 96, 100, 103, 108}, 0.12, 0.2);
    t.noise(0.45, 2.8, 0.14, 8000, true, 5,
            [](double s) { return std::min(1.0, s / 0.05) * std::exp(-s / 0.9); });
    t.add(Note{.start = 0.48, .length = 0.6, .freq = 65, .amp = 0.5, .attack = 0.005,
               .decay = 0.2});
    clips.push_back(clip("jackpot", t, false));
  }
  {  // Awesome and big wins: a shorter fanfare with coins.
    Track t(2.1, false);
    brass(t, 0.0, 0.12, {67}, 0.16);
    brass(t, 0.12, 0.12, {72}, 0.16);
    brass(t, 0.24, 1.5, {64, 67, 72}, 0.11);
    bells(t, 0.3, 0.07, {91, 88, 91, 96, 100, 96, 100, 103}, 0.12, 0.16);
    t.noise(0.24, 1.8, 0.1, 8000, true, 6,
            [](double s) { return std::min(1.0, s / 0.04) * std::exp(-s / 0.6); });
    clips.push_back(clip("awesomePayout", t, false));
  }
  {  // Match game music: C G Am F at 120 beats a minute, 8 s.
    Track t(8.0, true);
    backgroundLoop(t, 120, {{60, false}, {55, false}, {57, true}, {53, false}}, 10, 1.0);
    clips.push_back(clip("mBackground", t, true));
  }
  {  // Opening a box: a pop.
    Track t(0.25, false);
    t.add(Note{.length = 0.2, .freq = 620, .amp = 0.55, .attack = 0.001, .decay = 0.05,
               .glideTo = 300});
    t.add(Note{.length = 0.2, .freq = 1240, .amp = 0.25, .wave = Wave::pluck, .attack = 0.001,
               .decay = 0.06});
    clips.push_back(clip("mBoxTouch", t, false));
  }
  {  // Match won: a rising arpeggio into a bright chord.
    Track t(1.9, false);
    bells(t, 0, 0.09, {72, 76, 79, 84, 88}, 0.25, 0.2);
    for (int n : {72, 76, 79, 84})
      t.add(Note{.start = 0.45, .length = 1.4, .freq = midi(n), .amp = 0.12, .wave = Wave::pluck,
                 .attack = 0.003, .decay = 0.6, .release = 0.3});
    brass(t, 0.45, 1.2, {60, 64, 67}, 0.07);
    clips.push_back(clip("matchWin", t, false));
  }
  {  // Gamble table music: Am F C E, softer, 8 s.
    Track t(8.0, true);
    backgroundLoop(t, 120, {{57, true}, {53, false}, {60, false}, {52, false}}, 20, 0.8);
    clips.push_back(clip("gambleBackground", t, true));
  }
  {  // Gamble won.
    Track t(1.3, false);
    bells(t, 0, 0.07, {79, 84, 88, 91}, 0.3, 0.18);
    brass(t, 0.28, 0.8, {67, 72, 76}, 0.1);
    clips.push_back(clip("gambleWin", t, false));
  }
  {  // Gamble lost: a falling "wah wah waah".
    Track t(1.7, false);
    const int notes[4] = {67, 66, 65, 64};
    for (int i = 0; i < 4; ++i)
      t.add(Note{.start = i * 0.3, .length = i == 3 ? 0.55 : 0.28, .freq = midi(notes[i] - 12),
                 .amp = 0.35, .wave = Wave::saw, .attack = 0.04, .decay = i == 3 ? 0.5 : 0.3,
                 .release = 0.08, .vibrato = i == 3 ? 0.35 : 0.0});
    clips.push_back(clip("gambleLose", t, false));
  }
  {  // The wheel turns: ticks that slow down over two seconds, as the trail does.
    Track t(2.1, false);
    double next = 0;
    for (int i = 0; i < 2100; ++i) {
      double time = i / 1000.0;
      if (time >= next && time < 2.0) {
        t.add(Note{.start = time, .length = 0.03, .freq = 2200, .amp = 0.3, .wave = Wave::triangle,
                   .attack = 0.001, .decay = 0.006, .release = 0.005});
        t.noise(time, 0.02, 0.2, 3500, true, 200 + static_cast<std::uint32_t>(i),
                [](double x) { return std::exp(-x / 0.004); });
        double speed = std::max(2.5, 22 * std::cos(M_PI * time / 4));
        next = time + 1 / speed;
      }
    }
    t.noise(0, 2.0, 0.18, 900, false, 8,
            [](double x) { return std::min(1.0, x / 0.05) * std::cos(M_PI * x / 4); });
    clips.push_back(clip("wheelSpin", t, false));
  }
  {  // The wheel's prize: three dings and a chord.
    Track t(1.6, false);
    bells(t, 0, 0.13, {84, 84, 91}, 0.3, 0.16);
    for (int n : {72, 76, 79, 84})
      t.add(Note{.start = 0.39, .length = 1.15, .freq = midi(n), .amp = 0.11, .wave = Wave::pluck,
                 .attack = 0.003, .decay = 0.5, .release = 0.3});
    clips.push_back(clip("wheelSound", t, false));
  }
  for (SoundClip& c : clips) finishClip(c);
  return clips;
}

void finishClip(SoundClip& clip) {
  std::vector<float>& x = clip.samples;
  if (x.empty()) return;
  // Loudness: RMS over the 20 ms windows that are not near-silent.
  const size_t window = kSampleRate / 50;
  double sum = 0;
  size_t counted = 0;
  for (size_t start = 0; start + window <= x.size(); start += window) {
    double e = 0;
    for (size_t i = start; i < start + window; ++i) e += double(x[i]) * x[i];
    if (e / window > 1e-6) {
      sum += e;
      counted += window;
    }
  }
  double rms = counted ? std::sqrt(sum / counted) : 0;
  double peak = 0;
  for (float v : x) peak = std::max(peak, double(std::fabs(v)));
  if (rms <= 0 || peak <= 0) return;
  const double targetRms = std::pow(10.0, -16.0 / 20);  // -16 dBFS
  const double peakLimit = std::pow(10.0, -1.5 / 20);   // head room for the codec
  double gain = std::min(targetRms / rms, peakLimit / peak);
  for (float& v : x) v = static_cast<float>(v * gain);
  if (!clip.loop) {
    const size_t in = kSampleRate * 5 / 1000, out = kSampleRate * 15 / 1000;
    for (size_t i = 0; i < std::min(in, x.size()); ++i) x[i] *= float(i) / in;
    for (size_t i = 0; i < std::min(out, x.size()); ++i) x[x.size() - 1 - i] *= float(i) / out;
  }
}

std::string encodeVorbis(const std::vector<float>& samples, int serial, std::string_view title) {
  std::string bytes;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kSampleRate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  std::string t(title);
  vorbis_comment_add_tag(&vc, "TITLE", t.c_str());
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  auto appendPage = [&](const ogg_page& og) {
    bytes.append(reinterpret_cast<const char*>(og.header), og.header_len);
    bytes.append(reinterpret_cast<const char*>(og.body), og.body_len);
  };
  {
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) appendPage(og);
  }
  auto drain = [&]() {
    ogg_packet op;
    ogg_page og;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) appendPage(og);
      }
    }
  };
  const size_t chunk = 4096;
  for (size_t at = 0; at < samples.size(); at += chunk) {
    size_t n = std::min(chunk, samples.size() - at);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    std::memcpy(buffer[0], samples.data() + at, n * sizeof(float));
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);
  drain();
  {
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) appendPage(og);
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return bytes;
}

bool makeSounds(Output& out, std::string& error) {
  std::vector<SoundClip> clips = synthesiseSounds();
  int serial = 0x444e3701;  // fixed: the same file bytes on every run
  for (const SoundClip& c : clips) {
    std::string title = c.file.substr(c.file.rfind('/') + 1);
    title = title.substr(0, title.size() - 4);
    std::string ogg = encodeVorbis(c.samples, serial++, title);
    if (ogg.empty() || !out.write(c.file, ogg)) {
      error = "could not encode or write " + c.file;
      return false;
    }
  }
  return true;
}

}  // namespace dn7::tools
