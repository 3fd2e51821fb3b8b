// The leaderboard (`leaderboard`): a modal overlay that the game server client opens
// with a category and then feeds with answers on `leaderboardListener`. Shows a
// loading picture until the first answer, then the user's rank and period credits and
// the list of players (rank, avatar, name, credits) in a vertical scroll view; the
// user's own row is green and shows the local name and avatar. In debug mode a touch
// on a row's avatar shows that player's totals and offers to delete the record.
#pragma once

#include <string>

#include "game/core/game.h"

namespace dn7::game {

// Registers the screen under scenes::leaderboard.
void registerLeaderboard(Game& game);

// A category button's id: its label's letters and digits, lower-cased ("All Time" gives
// "alltime").
std::string leaderboardCategoryId(const std::string& label);

}  // namespace dn7::game
