/*
 * Runs one opening of the gamble overlay: create() takes the stake and the callback from the
 * opening's parameters and wires layout, buttons, texts and manager together, and show() hands the
 * stake to the manager. The outcome reaches the caller through report(), and close() asks the
 * scene manager to hide the overlay. hide() then releases sounds and listeners, and sends the
 * result itself if something else closed the scene. reported_ and closing_ keep both steps from
 * running twice.
 */
#include "game/bonus/gamble/gamble_scene.h"

#include <cmath>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "platform/runtime.h"

namespace dn7::game {

GambleScene::GambleScene(Game& game, std::shared_ptr<BonusSheet> sheet, Random random)
    : game_(game), sheet_(std::move(sheet)), random_(std::move(random)) {
  // The fallback holds a reference to the game, so the game must outlive this scene.
  if (!random_) random_ = [&game](std::int64_t a, std::int64_t b) { return game.random(a, b); };
}

// The channel handler shares this flag and may outlive the scene; it then reads false and leaves
// the members alone.
GambleScene::~GambleScene() { *alive_ = false; }

void GambleScene::create(const platform::SceneEvent& event) {
  if (const auto* params = scenes::overlayParams<scenes::GambleSceneParams>(event)) {
    stake_ = params->credits;
    onComplete_ = params->onComplete;
  } else {
    game_.print("gambleScene: opened without its parameters; the stake is 0");
  }
  // isfinite also stops NaN, for which `stake_ < 0` alone would be false.
  if (!std::isfinite(stake_) || stake_ < 0) {
    game_.print("gambleScene: a stake of " + std::to_string(stake_) + " is not a win; the stake is 0");
    stake_ = 0;
  }
  autoPlayer_ = session::isOn(game_.runtime.scenes(), session::fakePlayerActive);

  platform::Device* device = game_.runtime.services().device;
  const bool ios = device && device->facts().platformName == "ios";
  AudioClass& audio = game_.audioClass;
  audio.loadStream(gamble::kBackgroundSound, ios ? "sounds/gambleBackground.m4a" : "sounds/gambleBackground.ogg");
  audio.loadSound(gamble::kWinSound, ios ? "sounds/gambleWin.aiff" : "sounds/gambleWin.ogg");
  audio.loadSound(gamble::kLoseSound, ios ? "sounds/gambleLose.aiff" : "sounds/gambleLose.ogg");

  gamble::GambleContext context;
  context.runtime = &runtime();
  context.audio = &audio;
  context.random = random_;
  context.after = [this](double ms, std::function<void()> fn) {
    return performWithDelay(ms, [fn = std::move(fn)](const platform::TimerEvent&) { fn(); });
  };
  context.log = [this](const std::string& line) { game_.print(line); };
  context.isIpad = game_.utility.isIpad();
  context.font = game_.fonts[1];
  // manager_ is given the same layout, buttons and texts, so they are loaded before its setUp.
  layout_.load(context, view().get(), *sheet_, game_.gameConfigs.gambleScene, buttons_, texts_);
  manager_.setUp(context, game_.runtime.dispatcher(), layout_, buttons_, texts_,
                 {.report = [this](double won, bool backedOut) { report(won, backedOut); },
                  .close = [this] { close(); }});

  keyListener_ = addKeyListener([this](const platform::KeyEvent& key) {
    if (key.keyName != "back") return false;
    // Both phases of the key are consumed, even while the key is disabled; only the release acts.
    if (key.phase == platform::KeyPhase::up && backKeyEnabled_) {
      // Reported first, so that hide() finds the result already delivered.
      report(manager_.stake(), true);
      close();
    }
    return true;
  });
  channels::listen<channels::GambleSceneListener>(
      game_.runtime.dispatcher(),
      [this, alive = alive_](const channels::Message<channels::GambleSceneListener>& m) -> std::any {
        // The handler is removed when the game closes; `alive` covers a run torn down
        // with the game still open.
        if (*alive && std::holds_alternative<channels::gamble::RemoveKeyListener>(m)) backKeyEnabled_ = false;
        return {};
      });
}

void GambleScene::show(const platform::SceneEvent& event) {
  if (event.phase == platform::ScenePhase::will) {
    manager_.prepare(stake_);
    return;
  }
  game_.audioClass.playSound(gamble::kBackgroundSound, {.loops = -1, .onComplete = {}});
  if (autoPlayer_) {
    performWithDelay(250, [this](const platform::TimerEvent&) {
      if (!closing_) manager_.pressButtonRandomly();
    });
  }
}

void GambleScene::report(double creditsWon, bool didUserBackOut) {
  if (reported_) return;
  reported_ = true;
  if (onComplete_) {
    // The call runs on a copy, which stays valid even if the callback leads to the scene's
    // destruction.
    auto fn = onComplete_;
    fn(creditsWon, didUserBackOut);
  }
}

void GambleScene::close() {
  if (closing_) return;
  closing_ = true;
  platform::SceneManager& scenes = game_.runtime.scenes();
  // Another overlay may have taken this one's place and must not be hidden.
  if (scenes.overlay() == this) scenes.hideOverlay();
}

void GambleScene::hide(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::will) return;
  AudioClass& audio = game_.audioClass;
  layout_.stop();
  manager_.stop();
  audio.destroySound(gamble::kBackgroundSound);
  audio.destroySound(gamble::kWinSound);
  audio.destroySound(gamble::kLoseSound);
  runtime().removeListener(keyListener_);
  channels::unlisten<channels::GambleSceneListener>(game_.runtime.dispatcher());
  if (!reported_ && !closing_) {
    // Closed by someone else: the stake, or the pick's result, still goes back.
    closing_ = true;
    // After a pick the winnings count, even when they are 0; before it the stake goes back as a
    // back-out.
    if (manager_.hasPicked()) report(manager_.winnings(), false);
    else report(manager_.stake(), true);
  }
}

void registerGambleScene(Game& game) {
  auto sheet = std::make_shared<BonusSheet>("images/gamble/gamble");
  game.runtime.scenes().registerScene(std::string(scenes::gambleScene), [&game, sheet] {
    return std::make_unique<GambleScene>(game, sheet);
  });
}

}  // namespace dn7::game
