// The rules and the input of the gamble game: one pick of red or black per opening
// against the dealer's card (a match doubles the stake, a miss loses it), or the take
// button before any pick, which keeps the stake.
#pragma once

#include <functional>
#include <string>

#include "game/bonus/gamble/gamble_layout.h"

namespace dn7::platform {
class EventDispatcher;
}

namespace dn7::game::gamble {

class GambleManager {
 public:
  // How the game ends: `report` hands the result to the machine (once), `close` closes
  // the overlay.
  struct Ending {
    std::function<void(double creditsWon, bool didUserBackOut)> report;
    std::function<void()> close;
  };

  void setUp(const GambleContext& context, platform::EventDispatcher& dispatcher, GambleLayout& layout,
             ButtonsManager& buttons, TextsManager& texts, Ending ending);
  // Before the overlay appears: the stake is on the table and the buttons listen.
  void prepare(double stake);
  // A button released on itself: "red", "black" or "take".
  void onButton(const std::string& id);
  // The automatic player: 1 picks black, 2 red.
  void pressButtonRandomly();
  // Closing: the card's turn stops where it is.
  void stop();

  double stake() const { return stake_; }
  double winnings() const { return winnings_; }
  bool hasPicked() const { return pickedColour_ != 0; }
  bool isLocked() const { return locked_; }

 private:
  void pick(int colour);
  void nextCard();
  void setWinnings(bool initial);

  GambleContext context_;
  platform::EventDispatcher* dispatcher_ = nullptr;
  GambleLayout* layout_ = nullptr;
  ButtonsManager* buttons_ = nullptr;
  TextsManager* texts_ = nullptr;
  Ending ending_;
  double stake_ = 0, winnings_ = 0;
  int pickedColour_ = 0;
  bool locked_ = false;
  bool animationFinished_ = true;
};

}  // namespace dn7::game::gamble
