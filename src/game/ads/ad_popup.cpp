/*
 * Shows an offer over a full-screen shade and settles it exactly once, by touch, back key or the
 * fake player's timer. Settling a choice stores the time of the next offer and the owed gift,
 * reports through the opener's callback and takes the overlay down. With an ad available at
 * opening, a reward is reported only after the video's outcome, when the scene has already been
 * hidden, so that late step works from the game and copied values alone. The single-use flag is
 * raised before anything else happens, which makes repeated input harmless.
 */
#include "game/ads/ad_popup.h"

#include <cmath>
#include <memory>

#include "game/core/analytics_listener.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"

namespace dn7::game {

namespace {

using platform::KeyEvent;
using platform::KeyPhase;
using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;
using OnComplete = std::function<void(const std::string& kind, std::optional<double> value)>;

constexpr const char* kLogName = "Ad Popup Button";

// Both bounds are excluded: between 100 and 200, a value of 100 misses and 101 hits. An area whose
// low and high are equal can therefore never be hit.
bool inside(double v, double low, double high) { return v > low && v < high; }

// The wall clock in whole seconds, rounded down, the unit in which `videoTime` is stored here.
std::int64_t nowSeconds(Game& game) { return static_cast<std::int64_t>(std::floor(game.runtime.wallClock())); }

// `closePopupNoReward`: nothing owed any more, the next offer at `time`, and the
// machine told there is no reward. Runs after the overlay is gone (a video's outcome),
// so it holds nothing of the scene.
void closePopupNoReward(Game& game, const OnComplete& onComplete, std::int64_t time) {
  game.deviceStateManager.setAdGiftOwed(AdGiftOwed::none);
  game.stateManager.set(gameKeys::videoTime, time);
  // The callback is empty when the popup was opened without its parameters, hence this check at
  // each call.
  if (onComplete) onComplete("noThanks", std::nullopt);
}

class AdPopup : public platform::Scene {
 public:
  explicit AdPopup(Game& game) : game_(game) {}

  void create(const SceneEvent& event) override {
    // The callback is kept as a member because `event` is only at hand during this call, while the
    // choice comes later.
    if (const auto* params = scenes::overlayParams<scenes::AdPopupParams>(event)) onComplete_ = params->onComplete;
    platform::SceneManager& scenes = game_.runtime.scenes();
    // Availability is read once, at opening. The later choice goes by this value, so an ad that
    // arrives or vanishes in between does not change which path `reward` takes.
    adAvailable_ = session::isOn(scenes, session::adAvailableForPopup);
    fakePlayer_ = session::isOn(scenes, session::fakePlayerActive);
    const AdPopupConfig& c = game_.gameConfigs.adPopup;
    platform::Display& d = game_.runtime.display();
    const double w = game_.runtime.config().contentWidth, h = game_.runtime.config().contentHeight;

    auto shade = d.newRect(view().get(), w / 2, h / 2, w, h);
    shade->name = "adPopupShade";
    shade->fill = platform::Paint::solid({0, 0, 0, 0.6f});
    // Reports each touch on the shade as handled, so that it is not passed on to what lies under
    // the popup.
    shade->onTouch = [](const TouchEvent&) { return true; };

    std::shared_ptr<platform::DisplayObject> popup = d.newImage(view().get(), kAdPopupImage);
    if (!popup) {
      // Without its picture the choices still answer where the art would show them.
      game_.print(std::string("adPopup: ") + kAdPopupImage + " cannot be read");
      // Created at 0, 0 because the shared lines below place and scale whichever object was made.
      auto stand = d.newRoundedRect(view().get(), 0, 0, 440, 544, 28);
      stand->fill = platform::Paint::vertical({0.61f, 0.25f, 0.84f, 1}, {0.18f, 0.04f, 0.31f, 1});
      popup = stand;
    }
    popup->name = "adPopupImage";
    popup->x = w / 2;
    popup->y = c.adPopupY;
    popup->xScale = popup->yScale = c.scale;
    popup->onTouch = [this](const TouchEvent& e) {
      buttonTapped(e);
      return true;
    };
    addKeyListener([this](const KeyEvent& e) { return onKey(e); });
  }

  void show(const SceneEvent& event) override {
    // Acting on one phase only keeps the log entry, the counter and the timer to one per showing.
    if (event.phase != ScenePhase::did) return;
    logEvent(game_.runtime.dispatcher(), kLogName, channels::Segmentation{{"phase", "shown"}});
    game_.stateManager.set(gameKeys::adPopupsShown, game_.stateManager.get(gameKeys::adPopupsShown) + 1);
    if (fakePlayer_) {
      performWithDelay(250, [this](const platform::TimerEvent&) {
        // The cast relies on AdPopupChoice having the values 1 to 3; renumbering the enum means
        // changing this range too.
        if (!closed_) choose(static_cast<AdPopupChoice>(game_.random(1, 3)));
      });
    }
  }

 private:
  void buttonTapped(const TouchEvent& e) {
    if (e.phase != TouchPhase::ended) return;
    if (auto choice = adPopupChoiceAt(game_.gameConfigs.adPopup, e.x, e.y)) choose(*choice);
  }

  void choose(AdPopupChoice choice) {
    if (closed_) return;
    // Set before any logging or callback, so that a second touch, key or timer arriving meanwhile
    // finds the popup already settled.
    closed_ = true;
    Game& game = game_;
    const AdPopupConfig& c = game.gameConfigs.adPopup;
    switch (choice) {
      case AdPopupChoice::doubleCredits:
        logEvent(game.runtime.dispatcher(), kLogName, channels::Segmentation{{"name", "Double Credits 5 Minutes"}});
        reward("doubleCredits", kAdPopupDoubleCreditsSeconds, AdGiftOwed::doubleCredits);
        break;
      case AdPopupChoice::freeSpins:
        logEvent(game.runtime.dispatcher(), kLogName, channels::Segmentation{{"name", "Button:20 Free Spins"}});
        reward("freeSpins", kAdPopupFreeSpins, AdGiftOwed::freeSpins);
        break;
      case AdPopupChoice::noThanks:
        logEvent(game.runtime.dispatcher(), kLogName, channels::Segmentation{{"name", "No Thanks"}});
        // Any fraction in the configured wait is cut off: at second 1000 a wait of 90.7 stores
        // 1090.
        closePopupNoReward(game, onComplete_, nowSeconds(game) + static_cast<std::int64_t>(c.noThanksAdTime));
        break;
    }
    // Comes last, since nothing after it needs the scene. On the paths without a video,
    // `onComplete_` has already run by now.
    game.runtime.scenes().hideOverlay();
  }

  // The gift is owed (and saved) before any video starts.
  void reward(const std::string& kind, double value, AdGiftOwed owed) {
    Game& game = game_;
    const AdPopupConfig& c = game.gameConfigs.adPopup;
    // With no ad at opening, a choice at second 1000 stores 1600 as the next offer and hands over
    // the reward at once. With an ad, the configured come-back time is used instead.
    const double comeBack = adAvailable_ ? c.videoComeBackTime : kAdPopupNoAdComeBackTime;
    game.stateManager.set(gameKeys::videoTime, nowSeconds(game) + static_cast<std::int64_t>(comeBack));
    game.deviceStateManager.setAdGiftOwed(owed);
    if (!adAvailable_) {
      // The gift is still marked as owed when the callback runs, here and after a finished video;
      // in this code only `closePopupNoReward` clears the mark.
      if (onComplete_) onComplete_(kind, value);
      return;
    }
    // The completion must not capture `this`: `choose` hides the overlay right after this send,
    // and the video ends later. It holds copies of the callback, kind and value, and refers only
    // to the game, which has to outlive the video.
    channels::send(game.runtime.dispatcher(),
                   channels::ad::Show{.adType = channels::AdType::video,
                                      .onComplete = [&game, onComplete = onComplete_, kind, value](bool didFinishAd) {
                                        if (didFinishAd) {
                                          if (onComplete) onComplete(kind, value);
                                        } else {
                                          // An unfinished video overwrites the come-back time
                                          // stored before it started with 0, so that wait no
                                          // longer applies.
                                          closePopupNoReward(game, onComplete, 0);
                                        }
                                      }});
  }

  bool onKey(const KeyEvent& e) {
    // Other keys are left to whoever else listens. Back is consumed in every phase but acts on
    // release only, with the same result as "No Thanks" apart from the button's log entry.
    if (e.keyName != "back") return false;
    if (e.phase == KeyPhase::up && !closed_) {
      closed_ = true;
      closePopupNoReward(game_, onComplete_,
                         nowSeconds(game_) + static_cast<std::int64_t>(game_.gameConfigs.adPopup.noThanksAdTime));
      game_.runtime.scenes().hideOverlay();
    }
    return true;
  }

  Game& game_;
  OnComplete onComplete_;
  bool adAvailable_ = false;
  bool fakePlayer_ = false;
  bool closed_ = false;  // a choice was made: later touches and keys do nothing
};

}  // namespace

// The areas are absolute content coordinates, independent of the popup's `adPopupY` and `scale`;
// moving or resizing the art means adjusting them as well. Where areas overlap, the first match
// wins.
std::optional<AdPopupChoice> adPopupChoiceAt(const AdPopupConfig& c, double x, double y) {
  if (inside(x, c.doubleCreditsLowX, c.doubleCreditsHighX) && inside(y, c.doubleCreditsLowY, c.doubleCreditsHighY))
    return AdPopupChoice::doubleCredits;
  if (inside(x, c.freeSpinsLowX, c.freeSpinsHighX) && inside(y, c.freeSpinsLowY, c.freeSpinsHighY))
    return AdPopupChoice::freeSpins;
  if (inside(x, c.noThanksLowX, c.noThanksHighX) && inside(y, c.noThanksLowY, c.noThanksHighY))
    return AdPopupChoice::noThanks;
  return std::nullopt;
}

void registerAdPopup(Game& game) {
  // Each call of the factory builds a new scene, so `closed_` starts out false again. The game is
  // held by reference and must outlive the registration.
  game.runtime.scenes().registerScene(std::string(scenes::adPopup),
                                      [&game] { return std::make_unique<AdPopup>(game); });
}

}  // namespace dn7::game
