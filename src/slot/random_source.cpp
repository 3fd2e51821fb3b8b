/*
 * Seeds the xoshiro generator and replays scripted draws for tests. Both scripted calls advance
 * one shared cursor before checking its entry, so a mismatched draw still uses up its entry and
 * later draws keep their positions. Failures are collected as text numbered from 1, and problems()
 * joins them with a note on leftovers.
 */
#include "slot/random_source.h"

#include <sstream>

namespace dn7::slot {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string describe(const Draw& d) {
  std::ostringstream out;
  if (d.kind == Draw::Kind::real)
    out << "random() = " << d.real;
  else
    out << "random(" << d.a << ", " << d.b << ") = " << d.whole;
  return out.str();
}

}  // namespace

Xoshiro256Random::Xoshiro256Random(std::uint64_t seed) {
  // Each call advances the by-value seed, so the four words differ and the state cannot be all
  // zero, where xoshiro would stay stuck.
  for (auto& word : state_) word = splitmix64(seed);
}

Xoshiro256Random Xoshiro256Random::fromState(const std::array<std::uint64_t, 4>& state) {
  Xoshiro256Random r;
  r.state_ = state;
  return r;
}

ScriptedRandom::ScriptedRandom(std::vector<Draw> script) : script_(std::move(script)) {}

double ScriptedRandom::random() {
  const std::size_t index = next_++;
  if (index >= script_.size()) {
    failures_.push_back("draw " + std::to_string(index + 1) + ": random() past the end of the script");
    // Near the top of [0, 1), so a test against a chance such as 0.17 fails.
    return 0.999;
  }
  const Draw& expected = script_[index];
  if (expected.kind != Draw::Kind::real) {
    failures_.push_back("draw " + std::to_string(index + 1) + ": code asked random(), script has " +
                        describe(expected));
    return 0.999;
  }
  // Negated so that NaN is recorded too; the value is returned regardless.
  if (!(expected.real >= 0 && expected.real < 1))
    failures_.push_back("draw " + std::to_string(index + 1) + ": scripted " + describe(expected) +
                        " lies outside [0, 1)");
  return expected.real;
}

int ScriptedRandom::random(int a, int b) {
  const std::size_t index = next_++;
  const std::string asked = "random(" + std::to_string(a) + ", " + std::to_string(b) + ")";
  if (index >= script_.size()) {
    failures_.push_back("draw " + std::to_string(index + 1) + ": " + asked +
                        " past the end of the script");
    return a;
  }
  const Draw& expected = script_[index];
  // The bounds must match exactly: random(0, 2) fails against a scripted random(1, 3).
  if (expected.kind != Draw::Kind::whole || expected.a != a || expected.b != b) {
    failures_.push_back("draw " + std::to_string(index + 1) + ": code asked " + asked +
                        ", script has " + describe(expected));
    return a;
  }
  if (expected.whole < a || expected.whole > b)
    failures_.push_back("draw " + std::to_string(index + 1) + ": scripted " + describe(expected) +
                        " lies outside its range");
  return expected.whole;
}

std::string ScriptedRandom::problems() const {
  std::string out;
  for (const auto& f : failures_) out += f + "\n";
  // A positive count also guarantees that next_ is a valid index below.
  if (drawsLeft() > 0)
    out += std::to_string(drawsLeft()) + " scripted draws left unused, next: " +
           describe(script_[next_]) + "\n";
  return out;
}

}  // namespace dn7::slot
