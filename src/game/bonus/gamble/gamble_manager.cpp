/*
 * Takes one decision per opening, settles it against the dealer's colour and keeps the texts and
 * sounds in step. setUp() supplies the collaborators and prepare() the stake, in that order,
 * before a button can count. A pick goes through onButton(), pick() and nextCard() to the layout,
 * whose timer ends the game; "take" leaves the card unturned. Only prepare() lifts the lock again.
 */
#include "game/bonus/gamble/gamble_manager.h"

#include <cmath>

#include "game/core/channels.h"
#include "game/services/audio_class.h"
#include "platform/runtime.h"

namespace dn7::game::gamble {

namespace {

// Whole credits print without a fraction; a stake is always whole, but a fraction is
// shown rather than hidden.
std::string amount(double v) {
  if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  // std::to_string gives six decimals, so 12.5 arrives as "12.500000" and is cut back to "12.5".
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

const platform::Paint kSilver = platform::Paint::vertical({1, 1, 1, 1}, {0.78f, 0.78f, 0.8f, 1});
const platform::Paint kGold = platform::Paint::vertical({1, 1, 0.35f, 1}, {1, 0.72f, 0, 1});

}  // namespace

void GambleManager::setUp(const GambleContext& context, platform::EventDispatcher& dispatcher,
                          GambleLayout& layout, ButtonsManager& buttons, TextsManager& texts, Ending ending) {
  context_ = context;
  dispatcher_ = &dispatcher;
  layout_ = &layout;
  buttons_ = &buttons;
  texts_ = &texts;
  ending_ = std::move(ending);
}

void GambleManager::prepare(double stake) {
  animationFinished_ = true;
  stake_ = stake;
  winnings_ = stake;
  pickedColour_ = 0;
  setWinnings(true);
  locked_ = false;
  buttons_->setListener([this](const std::string& id) { onButton(id); });
}

void GambleManager::setWinnings(bool initial) {
  if (initial) {
    texts_->setText("double", "POSSIBLE WINNINGS:\n" + amount(2 * winnings_));
    texts_->setFill("double", kSilver);
  }
  texts_->setText("winnings", "GAMBLING: " + amount(winnings_));
  texts_->setFill("winnings", kSilver);
}

void GambleManager::onButton(const std::string& id) {
  if (locked_) return;
  if (id == "take") {
    locked_ = true;
    context_.audio->stopSound(kWinSound);
    ending_.report(winnings_, true);
    // The close waits for a timer, so the overlay is not closed from inside the button's own
    // release handler.
    layout_->later(1, [this] { ending_.close(); });
    return;
  }
  pick(id == "red" ? GambleLayout::kRed : GambleLayout::kBlack);
}

void GambleManager::pressButtonRandomly() { onButton(context_.random(1, 2) == 1 ? "black" : "red"); }

void GambleManager::pick(int colour) {
  locked_ = true;
  pickedColour_ = colour;
  nextCard();
}

void GambleManager::nextCard() {
  if (!animationFinished_) return;
  animationFinished_ = false;
  channels::send(*dispatcher_, channels::gamble::RemoveKeyListener{});
  const bool win = layout_->dealerColour() == pickedColour_;
  // Worked out before winnings_ is doubled below: a stake of 50 gives a result of 100, and the
  // timer later reports this copy.
  const double result = win ? 2 * winnings_ : 0;
  layout_->showNextCard(win, [this, result] {
    ending_.close();
    ending_.report(result, false);
  });
  if (win) {
    context_.audio->stopSound(kWinSound);
    context_.audio->playSound(kWinSound);
    winnings_ *= 2;
    setWinnings(false);
  } else {
    context_.audio->playSound(kLoseSound);
    winnings_ = 0;
    // The turn takes 400 ms, so the loss is announced 100 ms after it ends; the layout's stop()
    // cancels this step if the game closes first.
    layout_->later(500, [this] {
      texts_->setText("winnings", "GAME OVER");
      texts_->setFill("winnings", kGold);
      texts_->setText("double", "POSSIBLE WINNINGS:\n0");
    });
  }
}

void GambleManager::stop() {
  buttons_->removeListener();
  if (context_.runtime) context_.runtime->transitions().cancel(std::string(kGambleTag));
}

}  // namespace dn7::game::gamble
