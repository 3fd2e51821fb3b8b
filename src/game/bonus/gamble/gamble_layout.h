// The gamble table: the backdrop, the deck, the face-down card on the discard place,
// the buttons and texts, and the dealer's card, drawn red or black once when the
// table is built. Turns the dealer's card over and closes the game after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bonus/bonus_sheet.h"
#include "game/bonus/gamble/buttons_manager.h"
#include "game/bonus/gamble/texts_manager.h"
#include "game/core/game_configs.h"
#include "platform/animation.h"

namespace dn7::game {
class AudioClass;
}

namespace dn7::game::gamble {

// The tag of the card's turn: the game cancels every tween of it when it closes.
inline constexpr const char* kGambleTag = "gambleTag";
inline constexpr const char* kBackgroundSound = "gambleBackground";
inline constexpr const char* kWinSound = "gambleWinSound";
inline constexpr const char* kLoseSound = "gambleLoseSound";

// What the modules of one opening share.
struct GambleContext {
  platform::Runtime* runtime = nullptr;
  AudioClass* audio = nullptr;
  std::function<std::int64_t(std::int64_t, std::int64_t)> random;  // the game's one source
  // A pending step on the scene's timers (cancelled with the scene).
  std::function<platform::TimerHandle(double ms, std::function<void()>)> after;
  std::function<void(const std::string&)> log;
  bool isIpad = false;
  std::string font;  // the display font
};

class GambleLayout {
 public:
  static constexpr int kRed = 1, kBlack = 2;
  static constexpr double kTurnHalfMs = 200;   // each half of the card's turn
  static constexpr double kAfterTurnMs = 250;
  static constexpr double kWinCloseMs = 1000;  // after that pause
  static constexpr double kLoseCloseMs = 2100;

  // Builds the table into `parent` and draws the dealer's card.
  void load(const GambleContext& context, platform::Group* parent, BonusSheet& sheet,
            const GambleSceneConfig& config, ButtonsManager& buttons, TextsManager& texts);
  int dealerColour() const { return dealerColour_; }

  // Turns the dealer's card over (200 ms to narrow the face-down card, 200 ms to widen
  // the dealer's), then `close` 1250 ms (win) or 2350 ms (loss) after the turn.
  void showNextCard(bool win, std::function<void()> close);
  // A step of the layout's own, cancelled by stop().
  void later(double ms, std::function<void()> fn);
  // Closing: the music stops, the turn's tweens and the layout's pending steps end.
  void stop();

  const std::shared_ptr<platform::Image>& dealerCard() const { return dealerCard_; }
  const std::shared_ptr<platform::Image>& discardCard() const { return discard_; }

 private:
  GambleContext context_;
  const GambleSceneConfig* config_ = nullptr;
  int dealerColour_ = kRed;
  double dealerScaleX_ = 1, dealerScaleY_ = 1;
  std::shared_ptr<platform::Image> discard_, dealerCard_;
  std::vector<platform::TimerHandle> timers_;
};

}  // namespace dn7::game::gamble
