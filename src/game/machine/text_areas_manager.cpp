/*
 * Creates the credits, bet and winnings texts and writes rounded numbers into them, either at once
 * or step by step from a repeating timer. initialize has to run first, as it fills the three text
 * pointers; until then the setters do nothing. Both paths end in setValue, which skips a missing
 * or removed text.
 */
#include "game/machine/text_areas_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/runtime.h"

namespace dn7::game {

TextAreasManager::TextAreasManager(TextAreasContext context) : context_(std::move(context)) {}

int TextAreasManager::stepsFor(double time) {
  // Rounds to the nearest step: 1000 ms / 53 is 18.87, giving 19 steps and a real length of 1007
  // ms. A time of 0 still gives one step, so the final value is shown and the callback runs.
  const double n = std::floor(time / kStepMs + 0.5);
  return n < 1 ? 1 : static_cast<int>(n);
}

std::string TextAreasManager::wholeText(double value) {
  // Adding 0.5 and flooring sends halves upwards on both sides of zero: 2.5 becomes 3 and -2.5
  // becomes -2.
  const long long whole = static_cast<long long>(std::floor(value + 0.5));
  return std::to_string(whole);
}

std::shared_ptr<platform::Group> TextAreasManager::initialize(double credits) {
  platform::Runtime& rt = *context_.runtime;
  const double W = rt.config().contentWidth;
  const double H = rt.config().contentHeight;
  auto group = rt.display().newGroup(nullptr);
  group->name = "textAreas";
  for (const TextDefinition& def : textDefinition()) {
    std::string defaultText = "0";
    if (def.id == "credits") defaultText = std::to_string(context_.startingCredits);
    if (def.id == "bet") defaultText = std::to_string(context_.firstBetAmount);
    platform::Display::TextOptions to;
    to.text = defaultText;
    to.font = def.font;
    to.fontSize = def.sizeFraction * W;
    to.align = platform::TextAlign::right;
    auto text = rt.display().newText(group.get(), to);
    // A text that could not be made leaves its pointer null, and the other displays are still
    // created.
    if (!text) continue;
    text->name = def.id;
    text->anchorX = 1;
    text->anchorY = 1;
    text->x = def.xFraction * W;
    text->y = def.yFraction * H - kTextRaise;
    text->fill = platform::Paint::solid({static_cast<float>(def.r), static_cast<float>(def.g),
                                         static_cast<float>(def.b), 1});
    if (def.id == "credits") credits_ = text;
    if (def.id == "bet") bet_ = text;
    if (def.id == "winnings") winnings_ = text;
  }
  setCreditsText(credits);
  if (context_.storedBet) setBetText(context_.storedBet());
  return group;
}

void TextAreasManager::setValue(const std::shared_ptr<platform::Text>& text, double value) {
  if (text && !text->isRemoved()) text->setText(wholeText(value));
}

void TextAreasManager::setCreditsText(double credits) { setValue(credits_, credits); }
void TextAreasManager::setBetText(double bet) { setValue(bet_, bet); }
void TextAreasManager::setWinningsText(double winnings) { setValue(winnings_, winnings); }

void TextAreasManager::animateCredits(double time, double from, double to, std::function<void()> onComplete) {
  animateText(credits_, time, from, to, std::move(onComplete));
}

void TextAreasManager::animateWinnings(double time, double from, double to) {
  animateText(winnings_, time, from, to);
}

void TextAreasManager::animateText(const std::shared_ptr<platform::Text>& textArea, double time, double from,
                                   double to, std::function<void()> onComplete) {
  if (!context_.runtime) return;
  const int n = stepsFor(time);
  // Held weakly so that a running count does not keep a discarded text alive.
  std::weak_ptr<platform::Text> weak = textArea;
  // The listener holds no reference to the manager: a count outlives nothing it needs.
  context_.runtime->timers().performWithDelay(
      kStepMs,
      [weak, n, from, to, onComplete = std::move(onComplete)](const platform::TimerEvent& ev) {
        auto text = weak.lock();
        // A count whose text is gone never calls onComplete, so work that must happen in any case
        // cannot depend on it.
        if (!text || text->isRemoved()) return;
        if (ev.count >= n) {
          setValue(text, to);
          if (onComplete) onComplete();
          return;
        }
        // Each value is computed from the start, so rounding does not add up. From 100 to 110 in 4
        // steps the display shows 103, 105, 108 and then 110.
        setValue(text, from + (to - from) * ev.count / n);
      },
      n);
}

}  // namespace dn7::game
