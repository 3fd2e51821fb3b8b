// The generated sounds: every file the game registers decodes, is mono at 44.1 kHz,
// lasts what its use needs, is not clipped, starts and ends without a click, loops
// without a seam where it loops, and sits at about the same loudness as the others.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "asset_files.h"

namespace dn7::assets_test {
namespace {

struct ExpectedSound {
  const char* file;
  double minSeconds, maxSeconds;
  bool loop;
};

// Length classes: a tick or clink, a short cue, a fanfare, a looping bed, music.
constexpr double kTick = 0.4, kCue = 2.5, kFanfare = 6;
const std::vector<ExpectedSound> kSounds = {
    {"reelStopSound.ogg", 0.05, kTick, false},  {"reelSpinSound.ogg", 0.25, 2, true},
    {"winCount.ogg", 0.25, 2, true},            {"spinStartSound.ogg", 0.1, 0.6, false},
    {"betIncrease.ogg", 0.05, kTick, false},    {"spinEnded.ogg", 0.3, kCue, false},
    {"nudge1.ogg", 0.1, kTick, false},          {"nudge2.ogg", 0.1, kTick, false},
    {"wildDrop.ogg", 0.3, kCue, false},         {"jackpot.ogg", 2, kFanfare, false},
    {"awesomePayout.ogg", 1.5, kFanfare, false}, {"mBackground.ogg", 6, 30, true},
    {"mBoxTouch.ogg", 0.05, kTick, false},      {"matchWin.ogg", 0.8, kFanfare, false},
    {"gambleBackground.ogg", 6, 30, true},      {"gambleWin.ogg", 0.5, kCue, false},
    // The loss sound plays through the 2100 ms before the overlay closes.
    {"gambleLose.ogg", 1.0, 2.3, false},
    // The wheel's trail runs for two seconds and its sound plays once through it.
    {"wheelSpin.ogg", 1.8, 2.5, false},         {"wheelSound.ogg", 0.5, kCue, false},
};

struct Decoded {
  int channels = 0;
  long rate = 0;
  std::vector<float> samples;
};

std::optional<Decoded> decode(const std::filesystem::path& file) {
  OggVorbis_File vf;
  if (ov_fopen(file.c_str(), &vf) != 0) return std::nullopt;
  Decoded d;
  vorbis_info* info = ov_info(&vf, -1);
  d.channels = info->channels;
  d.rate = info->rate;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    long n = ov_read_float(&vf, &pcm, 1024, &section);
    if (n < 0) {
      ov_clear(&vf);
      return std::nullopt;
    }
    if (n == 0) break;
    d.samples.insert(d.samples.end(), pcm[0], pcm[0] + n);
  }
  ov_clear(&vf);
  return d;
}

double gatedRmsDb(const std::vector<float>& x) {
  const size_t window = 882;  // 20 ms
  double sum = 0;
  size_t counted = 0;
  for (size_t s = 0; s + window <= x.size(); s += window) {
    double e = 0;
    for (size_t i = s; i < s + window; ++i) e += double(x[i]) * x[i];
    if (e / window > 1e-6) {
      sum += e;
      counted += window;
    }
  }
  return counted ? 10 * std::log10(sum / counted) : -200;
}

TEST(GeneratedSounds, EverySoundDecodesWithItsLengthAndLevel) {
  for (const ExpectedSound& s : kSounds) {
    SCOPED_TRACE(s.file);
    std::optional<Decoded> d = decode(assetsDir() / "sounds" / s.file);
    ASSERT_TRUE(d) << "does not decode";
    EXPECT_EQ(d->channels, 1);
    EXPECT_EQ(d->rate, 44100);
    double seconds = d->samples.size() / 44100.0;
    EXPECT_GE(seconds, s.minSeconds);
    EXPECT_LE(seconds, s.maxSeconds);
    float peak = 0;
    for (float v : d->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.98f) << "clips";
    double level = gatedRmsDb(d->samples);
    EXPECT_GT(level, -24) << "too quiet against the others";
    EXPECT_LT(level, -11) << "too loud against the others";
  }
}

// A one-shot fades in and out; a loop's last sample runs into its first as smoothly
// as any two neighbouring samples inside it.
TEST(GeneratedSounds, NoClicksAtTheEndsAndSeamlessLoops) {
  for (const ExpectedSound& s : kSounds) {
    SCOPED_TRACE(s.file);
    std::optional<Decoded> d = decode(assetsDir() / "sounds" / s.file);
    ASSERT_TRUE(d);
    const std::vector<float>& x = d->samples;
    ASSERT_GT(x.size(), 1000u);
    if (!s.loop) {
      for (size_t i = 0; i < 11; ++i)  // the first quarter millisecond
        EXPECT_LT(std::fabs(x[i]), 0.05f) << "starts with a click at " << i;
      for (size_t i = 0; i < 44; ++i)  // the last millisecond
        EXPECT_LT(std::fabs(x[x.size() - 1 - i]), 0.05f) << "ends with a click";
      continue;
    }
    std::vector<float> steps;
    for (size_t i = 1; i < x.size(); ++i) steps.push_back(std::fabs(x[i] - x[i - 1]));
    std::sort(steps.begin(), steps.end());
    float typical = steps[steps.size() * 9 / 10];
    float seam = std::fabs(x.front() - x.back());
    EXPECT_LE(seam, std::max(4 * typical, 0.02f)) << "seam " << seam << " against " << typical;
  }
}

TEST(GeneratedSounds, NothingButTheGamesSounds) {
  std::set<std::string> expected, found;
  for (const ExpectedSound& s : kSounds) expected.insert(s.file);
  for (const auto& entry : std::filesystem::directory_iterator(assetsDir() / "sounds"))
    found.insert(entry.path().filename().string());
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace dn7::assets_test
