// Where the slot engine's random numbers come from. The engine makes only two kinds of
// draw: random() and random(a, b). The production source is a xoshiro256** generator;
// ScriptedRandom replays a list of expected draws so a test pins the exact order of
// the draws a procedure makes.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dn7::slot {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform real number in [0, 1).
  virtual double random() = 0;
  // A uniform whole number from a to b, both included. Needs a <= b.
  virtual int random(int a, int b) = 0;
};

// The start-up seed: the wall clock in whole seconds, plus 1 when that is even, so the
// seed is always odd.
constexpr std::int64_t seedFromClock(std::int64_t seconds) {
  return seconds % 2 == 0 ? seconds + 1 : seconds;
}

// xoshiro256** (Blackman and Vigna), its state filled from the seed by splitmix64.
// random() takes the top 53 bits; random(a, b) uses Lemire's multiply-and-reject, so every
// value of the range is equally likely. Final, so code templated on it inlines the draws.
class Xoshiro256Random final : public RandomSource {
 public:
  explicit Xoshiro256Random(std::uint64_t seed);

  double random() override { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  int random(int a, int b) override;

  // The answer of random() < p from the same draw, compared as integers: random() is
  // k * 2^-53 for the top 53 bits k of next(), and k * 2^-53 < p exactly when
  // k < ceil(p * 2^53), the threshold of p. The generator only ever compares its real
  // draws, and this spares each of them the conversion to double and the FP compare.
  bool randomBelow(std::uint64_t threshold) { return (next() >> 11) < threshold; }
  static constexpr std::uint64_t thresholdOf(double p) {
    if (!(p > 0)) return 0;  // NaN too: no draw lies below it
    if (p >= 1) return std::uint64_t{1} << 53;
    const double t = p * 0x1.0p53;  // exact, and below 2^53
    const auto whole = static_cast<std::uint64_t>(t);
    return whole + (static_cast<double>(whole) < t);  // ceil(t)
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // For tests that check the generator against its published reference outputs.
  static Xoshiro256Random fromState(const std::array<std::uint64_t, 4>& state);

 private:
  Xoshiro256Random() = default;
  static constexpr std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
  std::array<std::uint64_t, 4> state_{};
};

inline int Xoshiro256Random::random(int a, int b) {
  assert(a <= b);
  // A range of one value makes no draw. The draw is made first and taken back in that
  // case, so the state is written on every path: a caller's loop of draws can then keep
  // the state in registers instead of storing it after every draw.
  const std::array<std::uint64_t, 4> before = state_;
  std::uint64_t x = next() >> 32;
  if (a >= b) {
    state_ = before;
    return a;
  }
  const std::uint64_t range =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a)) + 1;
  if (range > 0xffffffffULL) return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(x));
  std::uint64_t m = x * range;
  std::uint32_t low = static_cast<std::uint32_t>(m);
  if (low < range) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(range)) %
                                    static_cast<std::uint32_t>(range);
    while (low < threshold) {
      x = next() >> 32;
      m = x * range;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(m >> 32));
}

// One expected draw of a script: random() giving `real`, or random(a, b) giving `whole`.
struct Draw {
  enum class Kind { real, whole };
  Kind kind = Kind::real;
  double real = 0;
  int a = 0, b = 0, whole = 0;

  static Draw realDraw(double value) { return {.kind = Kind::real, .real = value}; }
  static Draw wholeDraw(int a, int b, int value) {
    return {.kind = Kind::whole, .a = a, .b = b, .whole = value};
  }
};

// Replays a script of draws. A draw of the wrong kind or range, or past the end of the
// script, is recorded as a failure (and answered with a harmless value so the procedure
// runs on); so is a scripted value outside its range. `problems()` also reports draws
// left over, so a test that ends with EXPECT_EQ(script.problems(), "") catches the code
// drawing more, fewer or other numbers than it should.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<Draw> script);

  double random() override;
  int random(int a, int b) override;

  std::size_t drawsMade() const { return next_; }
  std::size_t drawsLeft() const { return next_ < script_.size() ? script_.size() - next_ : 0; }
  const std::vector<std::string>& failures() const { return failures_; }
  // Every failure and the count of unused draws, one per line; empty when the script was
  // followed exactly.
  std::string problems() const;

 private:
  std::vector<Draw> script_;
  std::size_t next_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace dn7::slot
