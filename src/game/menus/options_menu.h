// The options menu (`menu`): a modal overlay over the machine with the notification
// and sound switches, the way to the leaderboard and the support page, the privacy
// policy link and the app's version. The machine opens it with MenuParams and gets
// its buttons back through `onComplete` once the menu has hidden.
#pragma once

#include "game/core/game.h"

namespace dn7::game {

// Registers the menu under scenes::menu.
void registerOptionsMenu(Game& game);

// The version line: app version, a blank, the Android version code in parentheses
// (each part empty when the platform gives none).
std::string menuVersionText(const platform::DeviceFacts* facts);

}  // namespace dn7::game
