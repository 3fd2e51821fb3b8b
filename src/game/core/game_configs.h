// The game configuration: amounts, thresholds, times, prize lists, service keys and
// overlay layouts, as one read-only record built once at start-up. Positions are in
// content units of the 480 x 800 area; values relative to the content centre
// (240, 400) are computed when the record is built. The service keys come from the
// deployment settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/core/settings.h"

namespace dn7::game {

inline constexpr double kContentWidth = 480;
inline constexpr double kContentHeight = 800;
inline constexpr double kCentreX = kContentWidth / 2;
inline constexpr double kCentreY = kContentHeight / 2;

struct Rgb {
  double r = 1, g = 1, b = 1;
};

struct MediatorCode {
  std::string appKey;  // may be empty (iOS ships empty), never absent
};
struct AdCode {
  MediatorCode mediator;
};
struct AdCodes {
  AdCode android;
  AdCode ios;
};

struct PayoutTime {
  std::int64_t winAmount;  // the first entry whose winAmount is strictly below the win decides
  double payoutTime;       // ms
};

struct AnimationTimes {
  double jackpot = 5250, bigWin = 5000, awesomeWin = 4500;  // ms
};

struct SupportButton {
  double y = 615, scale = 0.7;
};

struct MenuConfig {
  double scale = 1;
  double backgroundY = kCentreY - 50;
  double notificationsY = 265, soundY = 350, leaderboardsY = 435, supportY = 505,
         privacyPolicyLinkY = 550;
};

struct AdPopupConfig {
  double scale = 1;
  double videoComeBackTime = 300;  // s
  double noThanksAdTime = 600;     // s
  double adPopupY = kCentreY - 50;
  // Touch areas, bounds excluded.
  double doubleCreditsLowX = 63, doubleCreditsHighX = 214, doubleCreditsLowY = 450, doubleCreditsHighY = 510;
  double freeSpinsLowX = 279, freeSpinsHighX = 432, freeSpinsLowY = 452, freeSpinsHighY = 510;
  double noThanksLowX = 100, noThanksHighX = 382, noThanksLowY = 543, noThanksHighY = 601;
};

struct GiftSceneConfig {
  double scale = 1, dialogBgY = 375, boxSpacing = 30;
  double boxX = kCentreX - 165, boxY = 360;
  double giftX = kCentreX - 145, giftY = 370;
  double textX = 150, titleY = 355, bodyY = 370, bodyWidth = 235, titleSize = 21, bodySize = 18;
  // When set, the dialog's size (otherwise its picture's).
  std::optional<double> dialogBgWidth, dialogBgHeight;
};

struct TosSceneConfig {
  double scale = 1;
  double backgroundY = kCentreY - 30;
  double textY = 305, textSize = 28;
  double tosGroupY = kCentreY + 20;
  double agreeY = 500, buttonScale = 1.2, closeButtonScale = 0.9;
};

// A prize of the match game: credits, or free spins (shown as "<n>fs").
struct MatchPrize {
  enum class Kind { credits, freeSpins };
  Kind kind = Kind::credits;
  std::int64_t amount = 0;
  std::string label() const;  // "1000" or "3fs"
};

struct MatchHeadText {
  double y = 60, size = 30, subTextSize = 25;
  Rgb color{1, 1, 0};
};

struct EndMatchLocations {
  double winTextSize = 40, winTextX = 210, winTextY = 255, maxWinTextY = 205, multiWinTextyBuffer = 85;
  double wildPrizeBoxX = 190, prizeBoxX = 55, prizeBoxXBuffer = 50, prizeBoxY = 170, prizeBoxMaxWinY = 120,
         prizeYBuffer = 85;
  double totalTextSize = 38, totalWonTextSize = 48, tsTextX = 100, tcTextX = 365, totalTextY = 525,
         totalTextBuffer = 40;
};

struct MatchSceneConfig {
  std::vector<MatchPrize> prizes;  // the last is the top prize
  double scale = 0.9, backgroundScale = 1;
  double backgroundY = kCentreY - 30;
  double boxX = 60, boxY = 265, boxSpacing = 90, textBuffer = 20;
  MatchHeadText headText;
  double flippedTextSize = 45, forceWildY = 100, collectScale = 1;
  EndMatchLocations endMatchLocations;
};

struct WheelSceneConfig {
  std::vector<std::int64_t> prizes;  // credits per segment, in wheel order
  double scale = 1;
  double prizeWonX = 180, prizeWonY = kCentreY + 50;
  double ballsX = 181, ballsY = 281;
  double circumference = 257;  // side of the square the wheel's lights follow
  double buttonX = 110, buttonY = kCentreY + 7;
  double labelX = 110, labelY = kCentreY + 10, labelFontSize = 30;
};

struct MachineManagerConfig {
  std::int64_t matchSpinNumber = 30;
  double doubleCreditBoxX = 15, doubleCreditBoxY = 110;
  double freeSpinsBoxX = 330, freeSpinsBoxY = 110;
  double countdownTimerScale = 1;
};

struct Placement {
  double x = 0, y = 0, scale = 1;
};

struct GambleButtonLocations {
  double redX = 61, blackX = 258, y = 512, scale = 1.03;
};

struct GambleSceneConfig {
  GambleButtonLocations buttonLocations;
  Placement takeWinButtonLocation{70, 321, 0.8};
  Placement deckLocation{-125, -210, 0.85};
  Placement discardLocation{320, 250, 1};
};

struct ProfileSceneConfig {
  double scale = 0.9;
  int totalAvatars = 110;  // the highest avatar number, not the count
  double padding = 90, rowWidth = 130;
};

struct GameConfigs {
  std::string countlyID;
  std::string iosID;
  bool hasGambleGame = true;
  bool isFacebookEnabled = false;
  std::int64_t jackpotAmount = 2500;
  std::int64_t bigwinAmount = 500;
  std::int64_t awesomePayoutAmount = 200;
  std::vector<std::int64_t> betAmounts;
  std::int64_t startingCredits = 1000;
  std::vector<std::string> leaderboardButtons;
  std::int64_t spinsForRank = 11;
  double disabledButtonsAlpha = 0.4;
  AdCodes adCodes;
  std::vector<PayoutTime> payoutTimes;
  AnimationTimes animationTimes;
  double bigWinImageY = 375;
  double gambleScale = 0.6;
  SupportButton supportButton;
  MenuConfig menu;
  AdPopupConfig adPopup;
  GiftSceneConfig giftScene;
  TosSceneConfig tosScene;
  MatchSceneConfig matchScene;
  WheelSceneConfig wheelScene;
  MachineManagerConfig machineManager;
  GambleSceneConfig gambleScene;
  ProfileSceneConfig profileScene;

  // Count-up time of a payout: the first payoutTimes entry whose winAmount is strictly
  // below the win, else the fallback.
  double payoutTimeFor(double win) const;
  static constexpr double kFallbackPayoutTime = 500;  // ms
};

// The shipped configuration with the service keys of `settings` and the deployment's
// overrides of the bonus games' entries (settings "gameConfigs").
GameConfigs makeGameConfigs(const Settings& settings);

// The same with one line per override refused. The record "gameConfigs" may hold
// `matchScene`, `wheelScene` and `gambleScene` with any of their keys; an entry that is
// null or of the wrong type, a prize list with an unknown prize text and a wheel that
// does not have seven whole prizes keep the shipped value, and an unknown key is
// ignored, each with one line.
struct GameConfigsLoad {
  GameConfigs configs;
  std::vector<std::string> problems;
};
GameConfigsLoad loadGameConfigs(const Settings& settings);

}  // namespace dn7::game
