// The three reel strips run as one machine: per spin it draws the result, starts the
// reels one after another on per-reel clocks kept from the frame calls, asks each to
// land at its own time, lights the icons that can still win as the reels land, runs
// the diamond nudges and hands the final result back; during a payout it blinks the
// winning icons. Motion comes only from updateHandler(deltaTime) (seconds); the waits
// after each landing and the nudge steps are runtime timers (milliseconds).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/machine/reel.h"
#include "platform/runtime.h"
#include "slot/machine_data.h"
#include "slot/nudge_rule.h"
#include "slot/random_source.h"
#include "slot/spin_result.h"

namespace dn7::game {

// The four callbacks of one spin.
struct SpinListenerParams {
  std::function<void()> onStart;     // reel 1 starts moving
  std::function<void()> onReelStop;  // a reel has landed and finished its bounce (once per reel)
  std::function<void()> onPreStop;   // the last reel has finished its bounce, before any nudge
  std::function<void(const slot::SpinResult& result)> onComplete;  // nudges included
};

// How the manager plays and stops its sounds ("wildDropSound", "randomNudge1",
// "randomNudge2"): each plays once at full volume. The game wires the sound manager.
struct ReelsSounds {
  std::function<void(const std::string& id)> playSound;
  std::function<void(const std::string& id)> stopSound;
};

class ReelsManager {
 public:
  // Nudge speed handed to the strips: 250 units per second down, 187.5 up.
  static constexpr double kNudgeSpeed = 7500;
  // Milliseconds between the nudge check and the first nudge, and between nudges.
  static constexpr double kNudgeInterval = 400;

  // `getResults` draws one spin result (the game passes the result generator's);
  // `stripRandom` feeds the strips' hidden icons.
  ReelsManager(platform::Runtime& runtime, const slot::ReelDefinition& reelDefinition, ReelPictures pictures,
               slot::RandomSource& stripRandom, std::function<slot::SpinResult()> getResults, ReelsSounds sounds);
  // Cancels its pending timers, so none fires into a destroyed manager.
  ~ReelsManager();
  ReelsManager(const ReelsManager&) = delete;
  ReelsManager& operator=(const ReelsManager&) = delete;

  // Creates the three strips, left to right; returns one group holding them.
  std::shared_ptr<platform::Group> initialize();

  // Requests a spin. Must not be called again before the previous onComplete.
  void spinListener(SpinListenerParams params);
  // One frame; `deltaTime` in seconds.
  void updateHandler(double deltaTime);
  // Starts (with the payout's length in milliseconds; without it the previous length
  // stays) or ends the payout blink of the highlighted icons.
  void blink(bool shouldBlink, std::optional<double> setTotalTime = std::nullopt);
  void updateBlink(double deltaTime, double totalTime);

  // Plays the alternating nudge sound and starts that reel's (1 to 3) nudge.
  void nudgeUp(int reelIndex, std::function<void()> f);
  void nudgeDown(int reelIndex, std::function<void()> f);

  bool spinning() const { return spinning_; }
  bool blinking() const { return blinking_; }
  double totalTime() const { return totalTime_; }
  const slot::SpinResult& result() const { return result_; }
  std::uint64_t nudgeCounter() const { return nudgeCounter_; }
  // Seconds since the spin was requested, per reel; -1 once that reel has landed.
  const std::array<double, 3>& reelCumulTime() const { return reelCumulTime_; }
  Reel& reel(int reelIndex) { return *reels_[static_cast<std::size_t>(reelIndex - 1)]; }
  const std::shared_ptr<platform::Group>& group() const { return group_; }

 private:
  void track(platform::TimerHandle handle);
  void reelStopNotify(int index);
  void afterLanding(int index);
  void checkForNudges();
  void nudgeFunction();
  void nudgeEnded(int reelIndex);
  void finish();
  void lightFirst(int reelCount, bool onlyHighlightedToPlain);

  platform::Runtime& runtime_;
  slot::ReelDefinition definition_;
  ReelPictures pictures_;
  slot::RandomSource& stripRandom_;
  std::function<slot::SpinResult()> getResults_;
  ReelsSounds sounds_;

  std::array<std::unique_ptr<Reel>, 3> reels_;
  std::shared_ptr<platform::Group> group_;
  std::array<double, 3> reelCumulTime_{-1, -1, -1};
  slot::SpinResult result_{};
  bool spinning_ = false;
  bool blinking_ = false;
  double totalTime_ = 0;
  SpinListenerParams callbacks_;
  std::vector<slot::Nudge> nudges_;
  std::uint64_t nudgeCounter_ = 0;
  std::vector<platform::TimerHandle> timers_;
};

}  // namespace dn7::game
