/*
 * Builds the three number displays and writes each value through setValue, which rounds it and
 * fits it to its window. initialize must run first, because it creates the texts and records the
 * width limits that the setters and the count-ups use. A count-up is a repeating runtime timer
 * that carries its own copies of what it needs and keeps only a weak hold on its text.
 */
#include "game/machine/text_areas_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/runtime.h"

namespace dn7::game {

TextAreasManager::TextAreasManager(TextAreasContext context) : context_(std::move(context)) {}

int TextAreasManager::stepsFor(double time) {
  // Rounds to the nearest step: 1000 ms is 18.87 steps and gives 19, while 20 ms rounds to 0 and
  // is raised to 1, so the timer still runs once and n can be divided by.
  const double n = std::floor(time / kStepMs + 0.5);
  return n < 1 ? 1 : static_cast<int>(n);
}

std::string TextAreasManager::wholeText(double value) {
  // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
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
    if (!text) continue;
    text->name = def.id;
    text->anchorX = 1;
    text->anchorY = 1;
    text->x = def.xFraction * W;
    text->y = def.yFraction * H - kTextRaise;
    text->fill = platform::Paint::solid({static_cast<float>(def.r), static_cast<float>(def.g),
                                         static_cast<float>(def.b), 1});
    const double maxWidth = def.maxWidthFraction * W;
    if (def.id == "credits") credits_ = text, creditsWidth_ = maxWidth;
    if (def.id == "bet") bet_ = text, betWidth_ = maxWidth;
    if (def.id == "winnings") winnings_ = text, winningsWidth_ = maxWidth;
  }
  // Needs the texts and widths stored by the loop above. It replaces the starting text, so that
  // one shows only until here.
  setCreditsText(credits);
  if (context_.storedBet) setBetText(context_.storedBet());
  return group;
}

void TextAreasManager::setValue(const std::shared_ptr<platform::Text>& text, double value, double maxWidth) {
  if (!text || text->isRemoved()) return;
  text->setText(wholeText(value));
  // A long number shrinks about its bottom-right corner, so it stays in its window.
  const double width = text->localBounds().width();
  // Worked out anew for each value: a width of 50 in a limit of 40 gives 0.8, and a shorter number
  // later returns to 1.
  const double scale = maxWidth > 0 && width > maxWidth ? maxWidth / width : 1;
  text->xScale = text->yScale = scale;
}

double TextAreasManager::maxWidthOf(const std::shared_ptr<platform::Text>& text) const {
  if (text == credits_) return creditsWidth_;
  if (text == bet_) return betWidth_;
  if (text == winnings_) return winningsWidth_;
  return 0;
}

void TextAreasManager::setCreditsText(double credits) { setValue(credits_, credits, creditsWidth_); }
void TextAreasManager::setBetText(double bet) { setValue(bet_, bet, betWidth_); }
void TextAreasManager::setWinningsText(double winnings) { setValue(winnings_, winnings, winningsWidth_); }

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
  const double maxWidth = maxWidthOf(textArea);
  std::weak_ptr<platform::Text> weak = textArea;
  // The listener holds no reference to the manager: a count outlives nothing it needs.
  context_.runtime->timers().performWithDelay(
      kStepMs,
      [weak, n, from, to, maxWidth, onComplete = std::move(onComplete)](const platform::TimerEvent& ev) {
        auto text = weak.lock();
        if (!text || text->isRemoved()) return;
        // With n = 4, from 100 to 200, the steps show 125, 150, 175 and then `to` itself, which
        // leaves no rounding error from the division. onComplete runs after the final value is on
        // display; a removed text returns earlier and skips it.
        if (ev.count >= n) {
          setValue(text, to, maxWidth);
          if (onComplete) onComplete();
          return;
        }
        setValue(text, from + (to - from) * ev.count / n, maxWidth);
      },
      n);
}

}  // namespace dn7::game
