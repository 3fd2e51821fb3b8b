// The game's sounds, synthesised (oscillators, envelopes, filtered noise) and written
// as OGG Vorbis with fixed stream serial numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

namespace dn7::tools {

inline constexpr int kSampleRate = 44100;

// One mono sound. `loop` sounds are periodic over their whole length: the last
// sample runs on into the first without a seam.
struct SoundClip {
  std::string file;  // "sounds/reelStopSound.ogg"
  std::vector<float> samples;
  bool loop = false;
};

std::vector<SoundClip> synthesiseSounds();

// Scales a clip to the common loudness, keeps its peak below -1 dBFS and, for a
// one-shot, fades its first and last milliseconds to silence.
void finishClip(SoundClip& clip);

// An Ogg Vorbis file of `samples` (mono, kSampleRate) with stream serial `serial`.
std::string encodeVorbis(const std::vector<float>& samples, int serial, std::string_view title);

bool makeSounds(Output& out, std::string& error);

}  // namespace dn7::tools
