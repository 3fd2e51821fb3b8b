/*
 * Fills in the configuration's lists and deployment keys and looks up payout times; the other
 * values come from the defaults in the header.
 */
#include "game/core/game_configs.h"

namespace dn7::game {

std::string MatchPrize::label() const {
  return kind == Kind::freeSpins ? std::to_string(amount) + "fs" : std::to_string(amount);
}

// Relies on payoutTimes running from the highest amount down: a win of 50 passes the 200 and 50
// entries and takes 750 from the 20 entry, while a win of 1 matches nothing and gets 500.
double GameConfigs::payoutTimeFor(double win) const {
  for (const auto& entry : payoutTimes) {
    if (static_cast<double>(entry.winAmount) < win) return entry.payoutTime;
  }
  return kFallbackPayoutTime;
}

GameConfigs makeGameConfigs(const Settings& settings) {
  GameConfigs c;
  c.countlyID = settings.countlyID;
  c.iosID = settings.iosID;
  c.betAmounts = {1, 2, 3};
  c.leaderboardButtons = {"All Time"};
  c.adCodes.android.mediator.appKey = settings.androidAdAppKey;
  c.adCodes.ios.mediator.appKey = settings.iosAdAppKey;
  c.payoutTimes = {{200, 1750}, {50, 1250}, {20, 750}, {1, 250}};
  using K = MatchPrize::Kind;
  c.matchScene.prizes = {{K::freeSpins, 3}, {K::freeSpins, 5}, {K::credits, 1000},
                         {K::credits, 2000}, {K::credits, 5000}, {K::credits, 10000}};
  c.wheelScene.prizes = {180, 45, 225, 72, 135, 300, 90};
  return c;
}

}  // namespace dn7::game
