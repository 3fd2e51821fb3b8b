// `giftPopup`: the timed free gift. Four wrapped gifts; the first touch on any of them
// opens the dialog and draws the prize then: a period of double credits or a sum of
// credits. A touch on the opened dialog, or the back key at any moment, closes it; the
// prize goes back through GiftPopupParams::onComplete once it has closed (an empty
// record when none was chosen). The double-credits countdown stands still meanwhile.
#pragma once

#include <string>

#include "game/core/game.h"
#include "game/core/overlays.h"

namespace dn7::game {

inline constexpr const char* kGiftPopupSheet = "images/giftPopup/giftPopup.png";
inline constexpr const char* kGiftPopupSheetDefinition = "images/giftPopup/giftPopup.json";

// `choosePrize`'s draw with its texts: one in three double credits (60 s, or 120 s on
// one in three of those), else 40..60 times 50 credits (times 500 when `bet` is
// above 10).
struct GiftPrizeDraw {
  scenes::GiftPrize prize;
  std::string title, body;
  bool doubleCredits = false;
};
GiftPrizeDraw choosePrize(Game& game, std::int64_t bet);

// Registers `giftPopup` with the scene manager (opened with scenes::GiftPopupParams).
void registerGiftPopup(Game& game);

}  // namespace dn7::game
