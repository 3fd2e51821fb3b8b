/*
 * Runs a three-reel spin from request to final result. spinListener fetches the result first and
 * zeroes the reel clocks; updateHandler then starts, moves and stops the reels from frame time
 * alone. A landed reel reports to reelStopNotify, a timer waits out its bounce, and afterLanding
 * lights the icons and, after the last reel, looks for nudges, whose timer steps lead to finish.
 * These steps share result_ and edit it as nudges are found and run, so onComplete receives the
 * nudged result. initialize must come before the first spin or blink, since both dereference the
 * reels.
 */
#include "game/machine/reels_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "slot/highlight_calculator.h"
#include "slot/symbols.h"

namespace dn7::game {

namespace {
constexpr double kDefaultBounceTime = 75;  // ms, when the definition's value is unusable

bool isWild(int id) { return id == slot::symbols::lowWild || id == slot::symbols::highWild; }
}  // namespace

ReelsManager::ReelsManager(platform::Runtime& runtime, const slot::ReelDefinition& reelDefinition,
                           ReelPictures pictures, slot::RandomSource& stripRandom,
                           std::function<slot::SpinResult()> getResults, ReelsSounds sounds)
    : runtime_(runtime),
      definition_(reelDefinition),
      pictures_(std::move(pictures)),
      stripRandom_(stripRandom),
      getResults_(std::move(getResults)),
      sounds_(std::move(sounds)) {}

ReelsManager::~ReelsManager() {
  for (platform::TimerHandle h : timers_) runtime_.timers().cancel(h);
}

void ReelsManager::track(platform::TimerHandle handle) {
  // Handles of timers that have already run are dropped here, so the list does not grow from spin
  // to spin.
  std::erase_if(timers_, [this](platform::TimerHandle h) { return !runtime_.timers().isPending(h); });
  timers_.push_back(handle);
}

std::shared_ptr<platform::Group> ReelsManager::initialize() {
  group_ = std::make_shared<platform::Group>();
  for (std::size_t i = 0; i < reels_.size(); ++i) {
    reels_[i] = std::make_unique<Reel>(runtime_, definition_.reelData[i], definition_.spinAnimation, pictures_,
                                       stripRandom_);
    group_->insert(reels_[i]->initialize());
    reels_[i]->setStopEventListener([this](int index) { reelStopNotify(index); });
  }
  return group_;
}

void ReelsManager::spinListener(SpinListenerParams params) {
  callbacks_ = std::move(params);
  // The result is fixed before a reel moves; the reels are only told where to land. Without a
  // generator the spin uses a default result.
  result_ = getResults_ ? getResults_() : slot::SpinResult{};
  spinning_ = true;
  reelCumulTime_ = {0, 0, 0};
  nudges_.clear();
}

void ReelsManager::updateHandler(double deltaTime) {
  if (spinning_) {
    const slot::SpinAnimation& spin = definition_.spinAnimation;
    for (std::size_t i = 0; i < reels_.size(); ++i) {
      Reel& r = *reels_[i];
      const slot::ReelData& data = definition_.reelData[i];
      // -1 is a mark, not a time, and must not be advanced: after a frame of 0.016 s it would read
      // -0.984, no longer match the mark, and the landed reel would start again once its clock
      // reached the delay.
      if (reelCumulTime_[i] != -1) reelCumulTime_[i] += deltaTime;
      if (!r.spinning() && reelCumulTime_[i] != -1 && reelCumulTime_[i] >= data.animation.delay) {
        r.startColumnSpin(result_.reels[i], result_.undisplacedReel[i]);
        if (i == 0 && callbacks_.onStart) callbacks_.onStart();
      }
      if (r.spinning()) {
        r.updatePosition(deltaTime, spin.speed);
        // calledStop keeps the stop request from being repeated on the frames between the request
        // and the landing.
        if (reelCumulTime_[i] != -1 && reelCumulTime_[i] >= slot::stopRequestTime(spin, data) && !r.calledStop())
          r.stopSpin(static_cast<int>(i) + 1);
      }
    }
    // spinning_ stays true while the listed nudges run, because finish clears it after the last
    // one. That is what keeps frame time flowing to a nudging reel.
    for (auto& r : reels_) {
      if (r->isNudge()) r->nudge(deltaTime, kNudgeSpeed);
    }
  } else if (blinking_) {
    updateBlink(deltaTime, totalTime_);
  }
}

void ReelsManager::reelStopNotify(int index) {
  reelCumulTime_[static_cast<std::size_t>(index - 1)] = -1;
  double bounceTime = definition_.spinAnimation.bounceTime;
  // Replaces NaN and infinity only; with the default of 75 the wait below is 150 ms.
  if (!std::isfinite(bounceTime)) bounceTime = kDefaultBounceTime;
  // React once the bounce (down and back, bounceTime each) is over.
  track(runtime_.timers().performWithDelay(2 * bounceTime, [this, index](const platform::TimerEvent&) {
    afterLanding(index);
  }));
}

void ReelsManager::lightFirst(int reelCount, bool onlyHighlightedToPlain) {
  // The highlights are worked out for the first reelCount reels, so the icons show what is still
  // possible with the reels landed so far.
  const std::array<bool, 3> lit = slot::HighlightCalculator::getHighlights(result_, reelCount);
  for (int i = 0; i < reelCount; ++i) {
    const bool h = lit[static_cast<std::size_t>(i)];
    if (onlyHighlightedToPlain) {
      // After a nudge the highlighted icons go back to plain; the payout blink lights
      // them again.
      if (h) reels_[static_cast<std::size_t>(i)]->flashIcon(false);
    } else {
      reels_[static_cast<std::size_t>(i)]->flashIcon(h);
    }
  }
}

void ReelsManager::afterLanding(int index) {
  const auto i = static_cast<std::size_t>(index - 1);
  if (callbacks_.onReelStop) callbacks_.onReelStop();
  // A set undisplacedReel flag counts here as displaced: nudgeEnded clears it once the reel has
  // been moved. Such a reel gets no wild sound, whatever its payline entry says.
  if (!result_.undisplacedReel[i] && isWild(result_.reels[i][slot::kPaylineRow])) {
    if (sounds_.stopSound) sounds_.stopSound("wildDropSound");
    if (sounds_.playSound) sounds_.playSound("wildDropSound");
  }
  // The reel's number doubles as the number of landed reels, which relies on the reels landing
  // from left to right.
  lightFirst(index, false);
  if (index == static_cast<int>(reels_.size())) {
    if (callbacks_.onPreStop) callbacks_.onPreStop();
    checkForNudges();
  }
}

void ReelsManager::checkForNudges() {
  const slot::NudgeOutcome outcome = slot::applyNudgeRule(result_);
  const auto found = outcome.nudges();
  // Kept in a member because the timer steps read the list long after this function has returned.
  nudges_.assign(found.begin(), found.end());
  // An up nudge brings row 1 onto the payline: the result says so before it starts.
  // The displaced flags stay until each nudge has run.
  for (const slot::Nudge& n : nudges_) {
    const auto r = static_cast<std::size_t>(n.reelIndex);
    result_.reels[r][slot::kPaylineRow] = outcome.result.reels[r][slot::kPaylineRow];
  }
  if (nudges_.empty()) {
    finish();
    return;
  }
  const int count = static_cast<int>(nudges_.size());
  track(runtime_.timers().performWithDelay(
      kNudgeInterval,
      [this](const platform::TimerEvent& e) {
        // The timer counts from 1, so firing 1 takes entry 0. Two nudges start 400 and 800 ms
        // after the check. The range test covers a list that has been cleared in the meantime.
        if (e.count < 1 || e.count > static_cast<int>(nudges_.size())) return;
        const slot::Nudge n = nudges_[static_cast<std::size_t>(e.count - 1)];
        const int reelNumber = n.reelIndex + 1;
        auto done = [this, reelNumber] { nudgeEnded(reelNumber); };
        if (n.direction == slot::NudgeDirection::up) nudgeUp(reelNumber, done);
        else nudgeDown(reelNumber, done);
      },
      count));
}

void ReelsManager::nudgeFunction() {
  // Counted up before the parity test and not reset between spins: the first nudge plays
  // randomNudge2, the second randomNudge1.
  ++nudgeCounter_;
  if (sounds_.playSound) sounds_.playSound(nudgeCounter_ % 2 == 0 ? "randomNudge1" : "randomNudge2");
}

void ReelsManager::nudgeUp(int reelIndex, std::function<void()> f) {
  // An invalid reel number returns before the sound and without calling f, so a caller waiting for
  // f would wait forever.
  if (reelIndex < 1 || reelIndex > 3) return;
  nudgeFunction();
  reel(reelIndex).nudgeUp(std::move(f));
}

void ReelsManager::nudgeDown(int reelIndex, std::function<void()> f) {
  if (reelIndex < 1 || reelIndex > 3) return;
  nudgeFunction();
  reel(reelIndex).nudgeDown(std::move(f));
}

void ReelsManager::nudgeEnded(int reelIndex) {
  result_.undisplacedReel[static_cast<std::size_t>(reelIndex - 1)] = false;
  // m becomes the next reel to the right that is still displaced, or 3 if there is none. With
  // nudges on reels 1 and 2, the end of the first gives m = 2 and the end of the second gives m =
  // 3.
  int m = 3;
  for (int r = reelIndex + 1; r <= 3; ++r) {
    if (result_.undisplacedReel[static_cast<std::size_t>(r - 1)]) {
      m = r;
      break;
    }
  }
  lightFirst(m, true);
  // The last entry of the list decides when the spin is over; the earlier ones only update the
  // icons.
  if (!nudges_.empty() && nudges_.back().reelIndex + 1 == reelIndex) finish();
}

void ReelsManager::finish() {
  // Cleared before the callback runs: a spin requested from inside it sets the flag again, and
  // clearing it afterwards would halt that spin.
  spinning_ = false;
  // A copy: the callback may request the next spin, which replaces the callbacks.
  const auto onComplete = callbacks_.onComplete;
  if (onComplete) onComplete(result_);
}

void ReelsManager::blink(bool shouldBlink, std::optional<double> setTotalTime) {
  if (shouldBlink) {
    if (setTotalTime) totalTime_ = *setTotalTime;
    const std::array<bool, 3> lit = slot::HighlightCalculator::getHighlights(result_, 3);
    for (std::size_t i = 0; i < reels_.size(); ++i) {
      // All reels are reset before the lit ones are switched on, so a reel outside this win does
      // not carry on an earlier blink.
      reels_[i]->setBlinking(false);
      if (lit[i]) reels_[i]->blink(true);
    }
    blinking_ = true;
  } else {
    for (auto& r : reels_) r->blink(false);
    blinking_ = false;
  }
}

void ReelsManager::updateBlink(double deltaTime, double totalTime) {
  for (auto& r : reels_) r->updateBlink(deltaTime, totalTime);
}

}  // namespace dn7::game
