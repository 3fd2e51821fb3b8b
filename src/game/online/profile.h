// The profile screen (`profile`): lets the user change the name and the avatar the
// leaderboard shows. Opened by the leaderboard in its own place; closing it saves the
// name, switches debug mode on for the debug user name, reopens the leaderboard and
// sends the new details to the analytics server.
#pragma once

#include "game/core/game.h"

namespace dn7::game {

// Registers the screen under scenes::profile.
void registerProfile(Game& game);

}  // namespace dn7::game
