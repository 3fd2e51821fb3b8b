// The machine screen's numeric displays: credits, bet and the last spin's winnings.
// Values are plain whole numbers; a payout counts them up in 53 ms steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/machine/text_definition.h"
#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

struct TextAreasContext {
  platform::Runtime* runtime = nullptr;
  std::int64_t startingCredits = 1000;  // the credits display's first text
  std::int64_t firstBetAmount = 1;      // the bet display's first text
  std::function<double()> storedBet{};  // the game state's bet; unset keeps the first amount
};

class TextAreasManager {
 public:
  static constexpr double kStepMs = 53;

  explicit TextAreasManager(TextAreasContext context);
  TextAreasManager(const TextAreasManager&) = delete;
  TextAreasManager& operator=(const TextAreasManager&) = delete;

  // Creates the three displays, then shows `credits` and the stored bet.
  std::shared_ptr<platform::Group> initialize(double credits);

  void setCreditsText(double credits);
  void setBetText(double bet);
  void setWinningsText(double winnings);
  void animateCredits(double time, double from, double to, std::function<void()> onComplete = {});
  void animateWinnings(double time, double from, double to);
  // Counts `textArea` from `from` to `to` in round(time / 53) steps (at least one); the
  // last step shows exactly `to` and calls `onComplete`. Nothing cancels a count; a
  // value set meanwhile is replaced at the next step. A removed display is left alone.
  void animateText(const std::shared_ptr<platform::Text>& textArea, double time, double from, double to,
                   std::function<void()> onComplete = {});

  // The step count of a count-up of `time` ms.
  static int stepsFor(double time);
  // A whole number as the displays show it: rounded half up, no separators.
  static std::string wholeText(double value);

  const std::shared_ptr<platform::Text>& credits() const { return credits_; }
  const std::shared_ptr<platform::Text>& bet() const { return bet_; }
  const std::shared_ptr<platform::Text>& winnings() const { return winnings_; }

 private:
  // Shows `value`, scaled down when wider than `maxWidth` (0: no limit).
  static void setValue(const std::shared_ptr<platform::Text>& text, double value, double maxWidth);
  double maxWidthOf(const std::shared_ptr<platform::Text>& text) const;
  TextAreasContext context_;
  std::shared_ptr<platform::Text> credits_, bet_, winnings_;
  double creditsWidth_ = 0, betWidth_ = 0, winningsWidth_ = 0;
};

}  // namespace dn7::game
