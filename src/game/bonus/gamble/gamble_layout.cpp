/*
 * Builds the gamble table and runs the card turn that ends a game. load() comes first, since it
 * stores the context and makes the cards the other methods use. showNextCard() then animates them
 * with tweens, while timers started through later() set the order of the steps. stop() cancels
 * both, so no pending step touches the table after closing.
 */
#include "game/bonus/gamble/gamble_layout.h"

#include "game/services/audio_class.h"
#include "platform/runtime.h"

namespace dn7::game::gamble {

void GambleLayout::load(const GambleContext& context, platform::Group* parent, BonusSheet& sheet,
                        const GambleSceneConfig& config, ButtonsManager& buttons, TextsManager& texts) {
  context_ = context;
  config_ = &config;
  timers_.clear();
  platform::Runtime& rt = *context_.runtime;
  platform::Display& d = rt.display();

  auto black = d.newRect(parent, kCentreX, kCentreY, kContentWidth, kContentHeight);
  black->name = "gambleBackdrop";
  black->fill = platform::Paint::solid({0, 0, 0, 1});
  black->onTouch = [](const platform::TouchEvent&) { return true; };
  if (auto felt = d.newImageRect(parent, "images/gamble/background.png", kContentWidth, kContentHeight)) {
    felt->name = "gambleTable";
    felt->x = kCentreX;
    felt->y = kCentreY;
  } else if (context_.log) {
    context_.log("gambleScene: images/gamble/background.png cannot be read");
  }

  // Scales of a card drawn `narrower` and `taller` units off its scaled size (iPad).
  const auto cardScale = [](const std::shared_ptr<platform::Image>& card, double scale, double narrower,
                            double taller) {
    // The units are taken off the scaled size and the rest is turned back into a factor: a card
    // 100 wide at scale 0.5 with narrower = 25 gets (50 - 25) / 100 = 0.25.
    card->xScale = (card->width() * scale - narrower) / card->width();
    card->yScale = (card->height() * scale + taller) / card->height();
  };
  const Placement& deck = config.deckLocation;
  for (int i = 1; i <= 10; ++i) {
    auto card = sheet.image(rt, parent, "cardback", context_.log);
    // The cards share one frame, so if it is missing for one the loop ends instead of trying the
    // rest.
    if (!card) break;
    card->name = "deckCard" + std::to_string(i);
    card->x = kCentreX + deck.x + 2 * i;
    card->y = kCentreY + deck.y + 2 * i;
    cardScale(card, deck.scale, context_.isIpad ? 25 : 0, context_.isIpad ? -5 : 0);
  }
  const Placement& place = config.discardLocation;
  discard_ = sheet.image(rt, parent, "cardback", context_.log);
  if (discard_) {
    discard_->name = "discardCard";
    discard_->x = place.x;
    discard_->y = place.y;
    cardScale(discard_, place.scale, context_.isIpad ? 5 : 0, context_.isIpad ? 5 : 0);
  }

  buttons.load(rt, parent, sheet, config, context_.log);
  texts.load(rt, parent, context_.font);

  // The dealer's card: drawn now, whatever is picked later.
  dealerColour_ = context_.random(1, 2) == 1 ? kRed : kBlack;
  dealerCard_ = sheet.image(rt, parent, dealerColour_ == kRed ? "red1" : "black1", context_.log);
  if (dealerCard_) {
    dealerCard_->name = "dealerCard";
    dealerCard_->x = place.x;
    dealerCard_->y = place.y;
    // The turn ends at the size of the face-down card, iPad correction included, so both cards
    // match; without that card the plain scale serves.
    dealerScaleX_ = discard_ ? discard_->xScale : place.scale;
    dealerScaleY_ = discard_ ? discard_->yScale : place.scale;
    dealerCard_->isVisible = false;
    dealerCard_->xScale = 0;
    dealerCard_->yScale = deck.scale;
  }
}

void GambleLayout::later(double ms, std::function<void()> fn) {
  if (context_.after) timers_.push_back(context_.after(ms, std::move(fn)));
}

void GambleLayout::showNextCard(bool win, std::function<void()> close) {
  platform::Transitions& tw = context_.runtime->transitions();
  // load() gave the card the deck's vertical scale; here it takes its final height, so only the
  // width changes during the turn.
  if (dealerCard_) dealerCard_->yScale = dealerScaleY_;
  if (discard_) tw.to(discard_, {.time = kTurnHalfMs, .xScale = 0, .tag = kGambleTag});
  // The halves and the close run on timers, so the game ends on the stated millisecond
  // whatever the frame rate.
  later(kTurnHalfMs, [this] {
    platform::Transitions& t = context_.runtime->transitions();
    if (discard_) {
      // Tweens advance with the frames, so this timer may fire before the last step; cancelling
      // and forcing the width to 0 completes the first half.
      t.cancel(discard_.get());
      discard_->xScale = 0;
      discard_->isVisible = false;
    }
    if (dealerCard_) {
      dealerCard_->isVisible = true;
      t.to(dealerCard_, {.time = kTurnHalfMs, .xScale = dealerScaleX_, .tag = kGambleTag});
    }
  });
  const double wait = win ? kWinCloseMs : kLoseCloseMs;
  // Counted from the call, not from the end of the tween: a win closes at 400 + 250 + 1000 = 1650
  // ms, a loss at 2750 ms.
  later(2 * kTurnHalfMs + kAfterTurnMs + wait, [this, win, close = std::move(close)] {
    if (!win && context_.audio) context_.audio->stopSound(kLoseSound);
    close();
  });
}

void GambleLayout::stop() {
  if (context_.audio) context_.audio->stopSound(kBackgroundSound);
  if (context_.runtime) {
    context_.runtime->transitions().cancel(std::string(kGambleTag));
    for (platform::TimerHandle h : timers_) context_.runtime->timers().cancel(h);
  }
  timers_.clear();
}

}  // namespace dn7::game::gamble
