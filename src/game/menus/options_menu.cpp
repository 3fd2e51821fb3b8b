/*
 * Runs the options menu as an overlay scene above the machine. create builds the controls in a
 * hidden group, and show fills in the toggles' stored values and reveals them once the overlay is
 * fully up. The close button, the back key, app suspension or exit, and the two buttons that lead
 * elsewhere all go through closeMenu, which hides the overlay; hide then drops the listeners and
 * finally tells the opener. Settings are kept in the game's state and audio objects, and the
 * toggles only display them.
 */
#include "game/menus/options_menu.h"

#include <memory>

#include "game/core/overlays.h"
#include "game/machine/toggle.h"
#include "game/machine/screen_sheet.h"
#include "platform/font_aliases.h"
#include "platform/widgets/button.h"

namespace dn7::game {
namespace {

using platform::KeyEvent;
using platform::KeyPhase;
using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr double kDimAlpha = 0.4;
constexpr double kSupportScale = 0.85;
constexpr double kLinkSize = 20;
constexpr double kLinkTouchMargin = 10;  // the link's touch area reaches this far beyond its text
constexpr double kVersionSize = 14;
constexpr double kVersionGap = 22;       // below the link's centre
constexpr double kCloseInset = 14;       // the close button's centre, in from the corner

// Button and toggle creation can yield null, for example when a picture is unavailable, so the
// name is set only on what exists.
template <class T>
void nameIfMade(const std::shared_ptr<T>& object, const char* name) {
  if (object) object->name = name;
}

class OptionsMenu : public platform::Scene {
 public:
  explicit OptionsMenu(Game& game) : game_(game) {}

  void create(const SceneEvent& event) override {
    // Copied by value, so the callbacks remain usable after this event. Without MenuParams the
    // defaults stay, which is why each callback is tested before its call.
    if (const auto* p = scenes::overlayParams<scenes::MenuParams>(event)) params_ = *p;
    platform::Runtime& rt = runtime();
    platform::Display& d = rt.display();
    const auto& cfg = game_.gameConfigs.menu;
    const double W = rt.config().contentWidth, H = rt.config().contentHeight;

    // Darkens the machine; touches outside the controls do nothing.
    auto dim = d.newRect(view().get(), W / 2, H / 2, W, H);
    dim->name = "menuDim";
    dim->fill = platform::Paint::solid({0, 0, 0, 1});
    dim->alpha = kDimAlpha;
    // Returning true marks the touch as handled, which keeps it from reaching the machine
    // underneath.
    dim->onTouch = [](const TouchEvent&) { return true; };

    group_ = d.newGroup(view().get());
    group_->name = "menuGroup";
    // Stays hidden until show has set the toggles, so the player does not see them in a wrong
    // position first.
    group_->isVisible = false;
    const double cx = W / 2;
    auto bg = d.newImage(group_.get(), "images/menu/bg.png");
    if (bg) {
      bg->name = "menuBackground";
      bg->x = cx;
      bg->y = cfg.backgroundY;
    }
    // The fallback size gives the close button a place even without the background picture. With W
    // = 800 and backgroundY = 300, the corner is (600, 65) and the button's centre (586, 79),
    // before the group is scaled.
    const double bgW = bg ? bg->width() : 400, bgH = bg ? bg->height() : 470;
    const double right = cx + bgW / 2, top = cfg.backgroundY - bgH / 2;

    const LoadedSheet menu = loadScreenSheet(game_, "images/menu/menu");
    const LoadedSheet buttons = loadScreenSheet(game_, "images/buttons/buttons");

    close_ = platform::Button::create(rt, group_.get(),
                                      {.id = "close",
                                       .sheet = menu.sheet,
                                       .defaultFrame = menu.frame("close"),
                                       .x = right - kCloseInset,
                                       .y = top + kCloseInset,
                                       .onEvent = [this](const platform::ButtonEvent& e) {
                                         // Acts on release, and only with the finger still on the
                                         // button, so sliding off cancels the press.
                                         if (e.phase == TouchPhase::ended && e.isInside) closeMenu();
                                         return true;
                                       }});

    auto print = [this](const std::string& line) { game_.print(line); };
    notifications_ = Toggle::newToggle(rt, group_.get(),
                                       {.sheet = menu.sheet,
                                        .defaultFrame = menu.frame("notificationson"),
                                        .offFrame = menu.frame("notifcationsoff"),
                                        .onEvent = [this](const ToggleEvent& e) { return onNotifications(e); },
                                        .x = cx,
                                        .y = cfg.notificationsY,
                                        .id = std::string("notifications")},
                                       print);
    sound_ = Toggle::newToggle(rt, group_.get(),
                               {.sheet = menu.sheet,
                                .defaultFrame = menu.frame("soundon"),
                                .offFrame = menu.frame("soundoff"),
                                .onEvent = [this](const ToggleEvent& e) { return onSound(e); },
                                .x = cx,
                                .y = cfg.soundY,
                                .id = std::string("sound")},
                               print);
    leaderboards_ = platform::Button::create(rt, group_.get(),
                                             {.id = "leaderboards",
                                              .sheet = menu.sheet,
                                              .defaultFrame = menu.frame("leader"),
                                              .overFrame = menu.frame("leaderover"),
                                              .x = cx,
                                              .y = cfg.leaderboardsY,
                                              .onEvent = [this](const platform::ButtonEvent& e) {
                                                if (e.phase == TouchPhase::ended && e.isInside) openLeaderboards();
                                                return true;
                                              }});
    support_ = platform::Button::create(rt, group_.get(),
                                        {.id = "support",
                                         .sheet = buttons.sheet,
                                         .defaultFrame = buttons.frame("support"),
                                         .x = cx,
                                         .y = cfg.supportY,
                                         .onEvent = [this](const platform::ButtonEvent& e) {
                                           if (e.phase == TouchPhase::ended && e.isInside) openSupport();
                                           return true;
                                         }});
    if (support_) support_->xScale = support_->yScale = kSupportScale;
    nameIfMade(close_, "menuClose");
    nameIfMade(notifications_, "notificationsToggle");
    nameIfMade(sound_, "soundToggle");
    nameIfMade(leaderboards_, "leaderboardsButton");
    nameIfMade(support_, "supportButton");

    buildPrivacyLink(cx, cfg.privacyPolicyLinkY);
    auto version = game_.utility.newText(
        group_.get(), {.text = menuVersionText(rt.services().device ? &rt.services().device->facts() : nullptr),
                       .font = std::string(platform::kSystemFont),
                       .fontSize = kVersionSize,
                       .align = platform::TextAlign::center,
                       .x = cx,
                       .y = cfg.privacyPolicyLinkY + kVersionGap});
    version->name = "menuVersion";
    version->align = platform::TextAlign::center;
    version->fill = platform::Paint::solid({0.7f, 0.7f, 0.7f, 1});

    // Scaling works about the group's origin, so the shift below puts the background's centre back
    // in place. With a scale of 0.9 and cx = 400, x becomes 40, and 40 + 0.9 * 400 is 400 again.
    group_->xScale = group_->yScale = cfg.scale;
    // Scaled about the background's centre.
    group_->x = cx * (1 - cfg.scale);
    group_->y = cfg.backgroundY * (1 - cfg.scale);

    // Suspending or leaving the app closes the menu.
    systemListener_ = rt.addSystemListener([this](platform::SystemEventType type) {
      if (type == platform::SystemEventType::applicationSuspend || type == platform::SystemEventType::applicationExit)
        closeMenu();
    });
  }

  void show(const SceneEvent& event) override {
    // The scene gets this call before and after the transition; acting on one phase only keeps the
    // key listener from being added twice.
    if (event.phase != ScenePhase::did) return;
    // A new toggle starts as on, so the real settings have to be copied in here.
    if (sound_) sound_->setValue(game_.audioClass.isSoundOn());
    if (notifications_) notifications_->setValue(game_.stateManager.get(gameKeys::notifications));
    group_->isVisible = true;
    keyListener_ = runtime().addKeyListener([this](const KeyEvent& e) {
      // Other keys are passed on. Both phases of "back" are consumed, but only the release closes
      // the menu, so the press does not trigger another handler.
      if (e.keyName != "back") return false;
      if (e.phase == KeyPhase::up) closeMenu();
      return true;
    });
  }

  void hide(const SceneEvent& event) override {
    // Input stops as the hiding begins, while the opener hears of it only after the overlay has
    // gone.
    if (event.phase == ScenePhase::will) {
      removeListeners();
      return;
    }
    if (params_.onComplete) {
      // The local copy keeps the function alive during the call, even if the callback leads to
      // this scene, and params_ with it, being destroyed.
      auto done = params_.onComplete;
      done();
    }
  }

  void destroy(const SceneEvent&) override { removeListeners(); }

 private:
  // Called from closeMenu, hide and destroy, often for the same closing. An id of 0 means not
  // registered, and resetting both ids makes the repeated calls do nothing.
  void removeListeners() {
    if (keyListener_) runtime().removeListener(keyListener_);
    if (systemListener_) runtime().removeListener(systemListener_);
    keyListener_ = systemListener_ = 0;
  }

  // Every way out ends in hiding the overlay, which calls onComplete once.
  void closeMenu() {
    if (closing_) return;
    // Set before hideOverlay, so a second request during the hiding, such as a suspension just
    // after a tap on the close button, returns at once and the overlay is hidden a single time.
    closing_ = true;
    removeListeners();
    runtime().scenes().hideOverlay();
  }

  bool onNotifications(const ToggleEvent& e) {
    if (e.phase != TouchPhase::ended) return true;
    // The new value comes from the stored setting and not from the event. It is stored first and
    // then shown, since the toggle does not flip by itself. The pointer is valid here because only
    // this toggle calls the handler.
    const bool on = !game_.stateManager.get(gameKeys::notifications);
    game_.stateManager.set(gameKeys::notifications, on);
    notifications_->setValue(on);
    return true;
  }

  bool onSound(const ToggleEvent& e) {
    if (e.phase != TouchPhase::ended) return true;
    // The audio object flips the sound and returns the new state, which goes both to this toggle
    // and to the opener's callback, so the two stay in agreement.
    const bool on = game_.audioClass.toggleSound();
    sound_->setValue(on);
    if (params_.setSoundButton) params_.setSoundButton(on);
    return true;
  }

  void openLeaderboards() {
    // Taken before closeMenu so that the lines after it use no member of this scene, which may be
    // gone once the overlay is hidden. The Game object outlives the scene. Without networkCalls
    // the menu simply closes.
    Game& game = game_;
    closeMenu();
    if (game.networkCalls) game.networkCalls->submitUsersData(true);
  }

  void openSupport() {
    // The same order as in openLeaderboards: the menu closes first, so the support overlay is
    // requested after this one has been told to hide.
    Game& game = game_;
    closeMenu();
    if (game.networkCalls) game.networkCalls->showSupportOverlay();
  }

  void buildPrivacyLink(double x, double y) {
    platform::Display& d = runtime().display();
    auto link = game_.utility.newText(group_.get(), {.text = "Privacy Policy",
                                                     .font = std::string(platform::kSystemFont),
                                                     .fontSize = kLinkSize,
                                                     .align = platform::TextAlign::center,
                                                     .x = x,
                                                     .y = y});
    link->name = "privacyLink";
    link->align = platform::TextAlign::center;
    // Sizes follow the measured text, so the link must be created first. For a text of 120 by 24,
    // the line is 120 wide and 12 below the centre, and the touch area is 140 by 44.
    auto underline = d.newRect(group_.get(), x, y + link->height() / 2, link->width(), 1.5);
    underline->name = "privacyUnderline";
    auto area = d.newRect(group_.get(), x, y, link->width() + 2 * kLinkTouchMargin,
                          link->height() + 2 * kLinkTouchMargin);
    area->name = "privacyLinkArea";
    area->isVisible = false;
    // An invisible object normally gets no touches; this flag lets the undrawn rectangle receive
    // them.
    area->isHitTestable = true;
    area->onTouch = [this](const TouchEvent& e) {
      // The other phases are consumed without effect, so one tap opens the page once.
      if (e.phase == TouchPhase::ended) openPrivacyPage(game_);
      return true;
    };
  }

  static void openPrivacyPage(Game& game) {
    // The browser service is optional; without it a tap does nothing.
    if (platform::Browser* browser = game.runtime.services().browser)
      browser->openUrl(game.settings.privacyPageBaseUrl + "/privacy.html");
  }

  Game& game_;
  scenes::MenuParams params_;
  std::shared_ptr<platform::Group> group_;
  std::shared_ptr<platform::Button> close_, leaderboards_, support_;
  std::shared_ptr<Toggle> notifications_, sound_;
  platform::ListenerId keyListener_ = 0, systemListener_ = 0;
  // Never set back to false, so one scene object closes once; the factory below builds a new
  // object when the scene is created again.
  bool closing_ = false;
};

}  // namespace

// Version "2.1" with code "45" gives "2.1 (45)". Null facts, as when there is no device service,
// give empty parts and the text " ()".
std::string menuVersionText(const platform::DeviceFacts* facts) {
  const std::string version = facts ? facts->appVersion : "";
  const std::string code = facts ? facts->androidVersionCode : "";
  return version + " (" + code + ")";
}

void registerOptionsMenu(Game& game) {
  // The factory and the scenes it makes hold `game` by reference, so it has to live as long as the
  // scene registration.
  game.runtime.scenes().registerScene(std::string(scenes::menu),
                                      [&game] { return std::make_unique<OptionsMenu>(game); });
}

}  // namespace dn7::game
