// `machineScene`: the game's main screen, shown for the rest of the run once the
// splash has gone. It owns the spin (bet, low-balance refill, the reels), the payout
// with its tiers and celebrations, the follow-up chosen when a spin is over (ad popup,
// match game, gift popup, gamble button, rate-us alert), free-spin chains, the gamble
// and wheel hand-offs and the per-frame loop; and, by the clock and by events, double
// credits with their countdown, the ad-popup offer, the three-hourly gift, the
// free-spins badge, the gift notification on suspend and exit and the
// `machineListener` channel. Every other screen is an overlay opened over it by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/core/utility.h"
#include "game/machine/buttons_manager.h"
#include "game/machine/coin_explode.h"
#include "game/machine/idle_prompt.h"
#include "game/machine/image_sheets.h"
#include "game/machine/pay_table_display.h"
#include "game/machine/reels_manager.h"
#include "game/machine/text_areas_manager.h"
#include "game/scenes/countdown_timer.h"
#include "game/scenes/spin_results.h"
#include "platform/scene.h"
#include "slot/winnings_calculator.h"

namespace dn7::game {

class Game;

enum class PayoutTier { jackpot, bigWin, doubleAwesome, awesome };
const char* toString(PayoutTier tier);

// What runPayout is asked to pay: the winnings of a spin, or a record built for the
// wheel, the gamble game, the gift or a development key.
struct PayoutRequest {
  double credits = 0;                 // before doubling
  std::optional<double> multiplier = {};  // the spin's wild multiplier (1 when absent)
  bool wheel = false;                 // open the wheel instead of paying
  bool fromGamble = false, fromWheel = false, fromGift = false, fromDebug = false;

  static PayoutRequest fromWinnings(const slot::Winnings& winnings);
};

// One payout as it was run (for the console and for tests).
struct PayoutRecord {
  PayoutRequest request;
  double credits = 0;                 // what was paid, after doubling and multiplier
  std::optional<PayoutTier> tier;
  double countUpMs = 0;               // T of the count-up
};

class MachineScene : public platform::Scene {
 public:
  // Delays of the scene's steps, ms.
  static constexpr double kStartDelay = 10;        // after the scene has been shown
  static constexpr double kWheelDelay = 500;
  static constexpr double kFollowUpDelay = 550;    // ad popup, match game
  static constexpr double kWinCountDelay = 1000;   // "winCount" after a celebration sound
  static constexpr double kFreeSpinDelay = 1500;   // between free spins
  static constexpr double kLeaderboardCooldown = 2000;
  static constexpr double kAdRewardDelay = 250;
  static constexpr double kMatchPayDelay = 10;
  static constexpr double kMatchFreeSpinDelay = 1000;
  static constexpr double kDevToastTime = 750;
  // Seconds.
  static constexpr std::int64_t kGiftInterval = 10800;
  static constexpr double kLongPause = 1800;       // a pause this long uses double credits up
  static constexpr const char* kNotificationText = "Your bonus is ready, tap here to claim!";
  static constexpr double kCelebrationDim = 0.3;
  static constexpr double kCelebrationFade = 300;

  MachineScene(Game& game, SpinResults& results);
  ~MachineScene() override;

  void create(const platform::SceneEvent& event) override;
  void show(const platform::SceneEvent& event) override;
  void destroy(const platform::SceneEvent& event) override;

  // --- spin and payout ---------------------------------------------------------------
  // Starts a spin if allowed. True when a spin is running (started now or before),
  // false when refused because the buttons are disabled and no free spins play.
  bool spin();
  void increaseBet();
  void increaseBetToMax();
  void runPayout(PayoutRequest request);
  double computeWinningAnimationTime(double credits) const;
  void showGambleMinigame();
  void options();
  bool buttonListener(const MachineButtonEvent& event);
  void gameLoop(const platform::FrameEvent& frame);

  // --- timed bonuses and session events ------------------------------------------------
  void setDoubleTime(std::optional<double> seconds = std::nullopt);
  void showDoubleCreditsTimer();
  bool checkVideoTime();
  void showAdPopup();
  void adWatched(const std::string& kind, std::optional<double> value);
  bool checkGiftTime() const;
  void showGiftPopup();
  void increaseCredits(double amount);
  void closeMatch(const channels::machine::MatchWinnings& winnings);
  void showFreeSpinsRemainingPopup();
  std::any machineListener(const channels::Message<channels::MachineListener>& message);

  // --- what tests and the debug tools read -----------------------------------------------
  bool isSpinning() const { return spinning_; }
  bool isFreeSpinning() const { return freeSpinning_; }
  int freeSpins() const { return freeSpins_; }
  bool isGiftShown() const { return giftShown_; }
  bool wasRankShown() const { return wasRankShown_; }
  std::optional<double> gambleWinnings() const { return gambleWinnings_; }
  CountdownTimer* countdown() const { return countdown_.get(); }
  const std::optional<FreeSpinsBadge>& freeSpinsBadge() const { return badge_; }
  // The latest payouts, oldest first (the last kPayoutsKept).
  const std::deque<PayoutRecord>& payouts() const { return payouts_; }
  static constexpr std::size_t kPayoutsKept = 32;
  // Every payout run so far, of which payouts() holds the latest.
  std::uint64_t payoutCount() const { return payoutCount_; }
  ButtonsManager& buttons() { return *buttons_; }
  TextAreasManager& texts() { return *texts_; }
  ReelsManager& reels() { return *reels_; }
  CoinExplode& coins() { return *coins_; }
  PayTableDisplay& payTable() { return *payTable_; }
  IdlePrompt& idlePrompt() { return *prompt_; }
  int spinsStarted() const { return spinCount_; }

 private:
  // The decisions a payout takes before anything is paid.
  struct Decisions {
    std::int64_t n = 0;          // spinNumber at the payout's start
    bool matchDue = false, adDue = false, giftDue = false, gambleOffer = false;
  };
  void buildScreen();
  void showBet(std::int64_t bet);
  void startPlay();
  void startOfPlayRewards();
  void celebrate(PayoutTier tier, double T);
  void endSpin(const PayoutRequest& request, double credits, const Decisions& decisions, bool celebrated);
  void followUp(const PayoutRequest& request, double credits, const Decisions& decisions, bool celebrated);
  void leaderboardButton();
  bool developmentKey(const platform::KeyEvent& event);
  void onSystemEvent(platform::SystemEventType type);
  void scheduleGiftNotification();
  void pauseCountdown();
  void resumeCountdown();
  void forgetCountdown();
  // Opens an overlay; false (with a console line) when no screen of that name exists.
  bool openOverlay(std::string_view name, std::any params = {});
  void play(const std::string& id, int loops = 0, double volume = 1);
  void stop(const std::string& id);
  void setSpinning(bool on);
  bool isFakePlayer() const;
  double wallClock() const;
  std::int64_t nowSeconds() const;
  platform::TimerHandle later(double ms, std::function<void()> fn);

  Game& game_;
  SpinResults& results_;
  slot::WinningsCalculator winningsCalculator_;
  ImageSheetDefinition itemsDefinition_, buttonsDefinition_, bigWinsDefinition_;
  std::shared_ptr<const platform::ImageSheet> bigWinsSheet_;
  std::unique_ptr<ReelsManager> reels_;
  std::unique_ptr<ButtonsManager> buttons_;
  std::unique_ptr<TextAreasManager> texts_;
  std::unique_ptr<CoinExplode> coins_;
  std::unique_ptr<PayTableDisplay> payTable_;
  std::unique_ptr<IdlePrompt> prompt_;

  // Scene state, kept for the run.
  bool spinning_ = false;
  bool freeSpinning_ = false;
  int freeSpins_ = 0;
  bool giftShown_ = false;
  bool wasRankShown_ = false;
  bool wasLastSpinBigWin_ = false;
  std::optional<double> gambleWinnings_;
  std::shared_ptr<platform::DisplayObject> rankPopUpToast_;
  double cooldownTime_ = 0;
  double lastFrame_ = 0, spinStarted_ = 0;  // runtime ms
  std::uint64_t payoutSerial_ = 0;          // the payout in progress, for its delayed sound
  int spinCount_ = 0;

  std::unique_ptr<CountdownTimer> countdown_;
  std::unique_ptr<CountdownTimer> retired_;  // the last one forgotten (see forgetCountdown)
  std::optional<FreeSpinsBadge> badge_;
  std::deque<PayoutRecord> payouts_;
  std::uint64_t payoutCount_ = 0;
  platform::ListenerId systemListener_ = 0;
  bool listening_ = false;
};

// Registers `machineScene` with the scene manager. `results` feeds its spins and must
// outlive the scene.
void registerMachineScene(Game& game, SpinResults& results);

}  // namespace dn7::game
