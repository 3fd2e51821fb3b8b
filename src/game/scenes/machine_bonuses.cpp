// The machine scene by the clock and by events: double credits and their countdown,
// the ad-popup offer and its reward, the gift, the match game's pay-out, free-spin
// starts and their badge, suspend and resume, and the machineListener channel.
#include <cmath>
#include <type_traits>

#include "game/core/game.h"
#include "game/scenes/machine_scene.h"
#include "platform/runtime.h"

namespace dn7::game {
namespace {

// The rewards the ad popup gives: what an owed reward is granted with when the popup
// reported another kind.
constexpr double kAdDoubleCreditsSeconds = 300;
constexpr double kAdFreeSpins = 20;

const char* kindOf(AdGiftOwed owed) {
  switch (owed) {
    case AdGiftOwed::doubleCredits: return "doubleCredits";
    case AdGiftOwed::freeSpins: return "freeSpins";
    case AdGiftOwed::none: break;
  }
  return "";
}

bool usable(std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; }

}  // namespace

// --- double credits --------------------------------------------------------------------

void MachineScene::setDoubleTime(std::optional<double> seconds) {
  StateManager& state = game_.stateManager;
  std::int64_t e = state.get(gameKeys::doubleTime);
  if (e == 0 || static_cast<double>(e) < wallClock()) e = nowSeconds();
  const double add = usable(seconds) ? std::round(*seconds) : 0;
  state.set(gameKeys::doubleTime, e + static_cast<std::int64_t>(add));
  showDoubleCreditsTimer();
}

void MachineScene::showDoubleCreditsTimer() {
  const double r = static_cast<double>(game_.stateManager.get(gameKeys::doubleTime)) - wallClock();
  if (countdown_) countdown_->removeTimer();
  forgetCountdown();
  if (!(r > 0)) {
    if (game_.stateManager.get(gameKeys::doubleTime) != 0) game_.stateManager.set(gameKeys::doubleTime, std::int64_t{0});
    return;
  }
  const MachineManagerConfig& box = game_.gameConfigs.machineManager;
  CountdownContext c;
  c.runtime = &game_.runtime;
  c.utility = &game_.utility;
  c.parent = view().get();
  c.x = box.doubleCreditBoxX;
  c.y = box.doubleCreditBoxY;
  c.scale = box.countdownTimerScale;
  c.deviceModel = game_.utility.context().deviceModel;
  c.now = [this] { return wallClock(); };
  c.storeEnd = [this](std::int64_t end) {
    if (game_.stateManager.get(gameKeys::doubleTime) != end) game_.stateManager.set(gameKeys::doubleTime, end);
  };
  c.isOverlayOpen = [this] { return game_.runtime.scenes().isOverlayOpen(); };
  c.onEnded = [this] { forgetCountdown(); };
  c.onResumed = [this](double paused) {
    // A pause shorter than half an hour did not use double credits up.
    if (paused < kLongPause) {
      game_.stateManager.set(gameKeys::doubleTime,
                             game_.stateManager.get(gameKeys::doubleTime) + static_cast<std::int64_t>(std::round(paused)));
    }
    showDoubleCreditsTimer();
  };
  countdown_ = std::make_unique<CountdownTimer>(std::move(c), "2X", "Credits", r);
  if (!countdown_->isTicking() && !countdown_->isPaused()) forgetCountdown();  // ended at its first tick
}

void MachineScene::forgetCountdown() {
  // Called from inside the countdown's own tick or resume: it is kept aside (box and
  // tick already gone) and destroyed at the next retirement, never inside its own call.
  retired_ = std::move(countdown_);
}

void MachineScene::pauseCountdown() {
  if (countdown_) countdown_->pauseTimer();
}

void MachineScene::resumeCountdown() {
  if (countdown_) countdown_->resumeTimer();
}

// --- ad popup --------------------------------------------------------------------------

bool MachineScene::checkVideoTime() {
  StateManager& state = game_.stateManager;
  platform::EventDispatcher& dispatcher = game_.runtime.dispatcher();
  platform::SceneManager& scenes = game_.runtime.scenes();
  // The rank is being shown instead.
  if (state.get(gameKeys::spinNumber) % game_.gameConfigs.spinsForRank == 0) return false;
  if (state.get(gameKeys::doubleTime) > 0) return false;

  const bool video = channels::ask(dispatcher, channels::ad::IsVideoAvailable{}).value_or(false);
  const bool inter = channels::ask(dispatcher, channels::ad::IsInterstitialAvailable{}).value_or(false);
  const bool available = video || inter;
  session::set(scenes, session::adAvailableForPopup, available);
  if (!available && !game_.isSimulator) {
    channels::countly::RecordEvent event;
    event.params.key = "Ads:_ALL";
    event.params.count = 1;
    event.params.segmentation = channels::Segmentation{{"errors", "No Ad Available"}};
    channels::send(dispatcher, std::move(event));
  }
  if (session::isOn(scenes, session::inLeaderboards)) return false;
  if (giftShown_) {
    giftShown_ = false;
    return false;
  }
  const std::int64_t now = nowSeconds();
  const auto wait = static_cast<std::int64_t>(game_.gameConfigs.adPopup.noThanksAdTime);
  if (state.get(gameKeys::videoTime) > now + wait) state.set(gameKeys::videoTime, now + wait);
  const std::int64_t videoTime = state.get(gameKeys::videoTime);
  if (!available) return videoTime < now;
  return !(videoTime > now || state.get(gameKeys::doubleTime) > now);
}

void MachineScene::showAdPopup() {
  scenes::AdPopupParams params;
  params.onComplete = [this](const std::string& kind, std::optional<double> value) { adWatched(kind, value); };
  if (!openOverlay(scenes::adPopup, std::move(params))) buttons_->enableButtons();
}

void MachineScene::adWatched(const std::string& kind, std::optional<double> value) {
  later(kAdRewardDelay, [this, kind, value] {
    DeviceStateManager& device = game_.deviceStateManager;
    const AdGiftOwed owed = device.adGiftOwed();
    const std::string granted = owed != AdGiftOwed::none ? kindOf(owed) : kind;
    // A value reported for another kind does not belong to the owed reward.
    const std::optional<double> amount = granted == kind ? value : std::nullopt;
    buttons_->enableButtons();
    if (granted == "doubleCredits") {
      setDoubleTime(usable(amount) ? amount : kAdDoubleCreditsSeconds);
      buttons_->enableButtons();
      if (isFakePlayer()) spin();
    } else if (granted == "freeSpins") {
      buttons_->disableButtons();
      freeSpinning_ = true;
      freeSpins_ += static_cast<int>(std::round(usable(amount) ? *amount : kAdFreeSpins));
      spin();
      showFreeSpinsRemainingPopup();
    } else if (granted == "noThanks") {
      if (isFakePlayer()) spin();
    }
    device.setAdGiftOwed(AdGiftOwed::none);
  });
}

void MachineScene::startOfPlayRewards() {
  switch (game_.deviceStateManager.adGiftOwed()) {
    case AdGiftOwed::freeSpins:
      // The free spins stay owed while the gift goes first.
      if (checkGiftTime()) {
        showGiftPopup();
      } else {
        adWatched("freeSpins", kAdFreeSpins);
      }
      break;
    case AdGiftOwed::doubleCredits:
      adWatched("doubleCredits", kAdDoubleCreditsSeconds);
      break;
    case AdGiftOwed::none:
      if (checkGiftTime()) showGiftPopup();
      break;
  }
}

// --- gift ------------------------------------------------------------------------------

bool MachineScene::checkGiftTime() const {
  if (game_.stateManager.get(gameKeys::agreedTOS) == 0) return false;
  return wallClock() > static_cast<double>(game_.stateManager.get(gameKeys::bonusTime));
}

void MachineScene::showGiftPopup() {
  buttons_->disableButtons();
  scenes::GiftPopupParams params;
  params.onComplete = [this](const scenes::GiftPrize& gift) {
    buttons_->enableButtons();
    const bool credits = gift.prize && *gift.prize == "credits" && usable(gift.value);
    if (credits) {
      increaseCredits(*gift.value);  // its payout's follow-up goes on
      return;
    }
    if (gift.prize && *gift.prize == "doubleTime" && usable(gift.value)) setDoubleTime(gift.value);
    // Nothing else follows double credits or no prize: the automatic player spins on, as
    // after an ad's double credits, or the machine would wait for a tap.
    if (isFakePlayer()) spin();
  };
  if (!openOverlay(scenes::giftPopup, std::move(params))) {
    // A gift that could not be shown is not used up.
    buttons_->enableButtons();
    return;
  }
  // The next gift is three hours from this opening.
  game_.stateManager.set(gameKeys::bonusTime, nowSeconds() + kGiftInterval);
  giftShown_ = true;
}

void MachineScene::increaseCredits(double amount) {
  buttons_->disableButtons();
  setSpinning(true);
  PayoutRequest gift;
  gift.credits = amount;
  gift.fromGift = true;
  runPayout(gift);
}

// --- match game and free spins -----------------------------------------------------------

void MachineScene::closeMatch(const channels::machine::MatchWinnings& winnings) {
  channels::send(game_.runtime.dispatcher(), channels::ad::Show{channels::AdType::inter, {}});
  later(kMatchPayDelay, [this, winnings] {
    buttons_->enableButtons();
    const double multiplier = winnings.multiplier;
    if (winnings.credits > 0) {
      const double credits = winnings.credits * multiplier;
      game_.stateManager.addCredits(credits);
      texts_->setCreditsText(game_.stateManager.credits());
      texts_->setWinningsText(credits);
    }
    if (winnings.spins > 0) {
      freeSpinning_ = true;
      freeSpins_ += static_cast<int>(std::round(winnings.spins * multiplier));
      buttons_->disableButtons();
      later(kMatchFreeSpinDelay, [this] {
        --freeSpins_;
        showFreeSpinsRemainingPopup();
        spin();
      });
    } else if (isFakePlayer()) {
      spin();
    }
  });
}

void MachineScene::showFreeSpinsRemainingPopup() {
  if (freeSpins_ <= 0) {
    if (badge_ && badge_->group) badge_->group->removeSelf();
    badge_.reset();
    return;
  }
  if (!badge_) {
    const MachineManagerConfig& box = game_.gameConfigs.machineManager;
    badge_ = game_.utility.createFreeSpinsRemainingPopup("FREE", "SPINS", freeSpins_);
    badge_->group->name = "freeSpinsBadge";
    view()->insert(badge_->group);
    badge_->group->x = box.freeSpinsBoxX;
    badge_->group->y = box.freeSpinsBoxY;
    badge_->group->xScale = badge_->group->yScale = box.countdownTimerScale;
    return;
  }
  badge_->updateText(std::to_string(freeSpins_));
}

// --- system events and notifications ------------------------------------------------------

void MachineScene::onSystemEvent(platform::SystemEventType type) {
  platform::Notifications* notifications = game_.runtime.services().notifications;
  using T = platform::SystemEventType;
  switch (type) {
    case T::applicationStart:
      if (notifications) notifications->cancelAll();
      break;
    case T::applicationResume:
      // During a spin the gift waits for the spin's own follow-up: a gift paid over a
      // running payout would end that spin twice.
      if (checkGiftTime() && !spinning_) showGiftPopup();
      resumeCountdown();
      if (notifications) notifications->cancelAll();
      break;
    case T::applicationSuspend:
      pauseCountdown();
      scheduleGiftNotification();
      break;
    case T::applicationExit:
      scheduleGiftNotification();
      break;
    case T::applicationOpen:
      break;
  }
}

void MachineScene::scheduleGiftNotification() {
  platform::Notifications* notifications = game_.runtime.services().notifications;
  const double r = static_cast<double>(game_.stateManager.get(gameKeys::bonusTime)) - wallClock();
  if (!notifications || !(r > 0) || !game_.stateManager.get(gameKeys::notifications)) return;
  notifications->cancelAll();
  notifications->schedule(std::ceil(r), kNotificationText);
}

// --- machineListener -------------------------------------------------------------------------

std::any MachineScene::machineListener(const channels::Message<channels::MachineListener>& message) {
  namespace m = channels::machine;
  std::visit(
      [this](const auto& intent) {
        using I = std::decay_t<decltype(intent)>;
        if constexpr (std::is_same_v<I, m::PauseTimer>) {
          pauseCountdown();
        } else if constexpr (std::is_same_v<I, m::ResumeTimer>) {
          resumeCountdown();
        } else if constexpr (std::is_same_v<I, m::RankPopUp>) {
          rankPopUpToast_ = intent.toast;
        } else if constexpr (std::is_same_v<I, m::CloseMatch>) {
          closeMatch(intent.winningsOrDefault());
        } else if constexpr (std::is_same_v<I, m::UpdateCreditsText>) {
          texts_->setCreditsText(game_.stateManager.credits());
          // A restore writes the stored bet too.
          showBet(game_.stateManager.get(gameKeys::bet));
          setDoubleTime();
        } else if constexpr (std::is_same_v<I, m::ShowGiftPopup>) {
          showGiftPopup();
        } else if constexpr (std::is_same_v<I, m::FakePlayerStart>) {
          platform::SceneManager& scenes = game_.runtime.scenes();
          const bool wasOpen = scenes.isOverlayOpen();
          scenes.hideOverlay();
          // Buttons held with nothing open and no spin: a step is on its way (the ad
          // popup or the match game after a spin, the next free spin, a reward); it
          // carries on, and the automatic player with it. A spin started now would
          // run under the overlay to come.
          if (spinning_ || (!wasOpen && !buttons_->areButtonsEnabled())) return;
          // An overlay that does not report its closing would leave the buttons held.
          buttons_->enableButtons();
          spin();
        }
      },
      message);
  return {};
}

}  // namespace dn7::game
