// The terms of service screen (`firstTimeTerms`): a modal overlay that the machine
// opens while the stored `agreedTOS` is not 1 and that stays until the player agrees.
// Agreeing stores the consent, hands over to the gift popup and starts the ad service;
// every view and answer is counted as the analytics event "TOS:Screen".
#pragma once

#include "game/core/game.h"

namespace dn7::game {

// Registers the screen under scenes::firstTimeTerms.
void registerTermsScreen(Game& game);

}  // namespace dn7::game
