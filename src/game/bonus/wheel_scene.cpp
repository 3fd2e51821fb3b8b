/*
 * Runs the wheel bonus in two layers: a motion model that knows only elapsed seconds and random
 * numbers, and a scene that turns the model's events into bulbs, text, sound and a payout. Once
 * the spin starts, a frame listener feeds the model the time since the previous frame and acts on
 * the one event it gives back. The prize isn't drawn up front: it follows from where the trail
 * stands when the spin time runs out. Closing from within and being hidden from outside end in the
 * same reporting step, which calls the opener back at most once.
 */
#include "game/bonus/wheel_scene.h"

#include <cmath>
#include <numbers>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "platform/runtime.h"

namespace dn7::game {

namespace {

constexpr const char* kSpinSound = "wheelSpinSound";
constexpr const char* kPrizeSound = "wheelSound";
// The easing in advance() divides the elapsed time by a literal 2, so a new spin length has to be
// changed there as well.
constexpr double kSpinSeconds = 2;
constexpr double kResultSeconds = 3;
constexpr double kStepSeconds = 0.05;
constexpr double kBlinkSeconds = 0.5;
constexpr double kArrowInset = 30;  // the arrow stands this far inside the ring

}  // namespace

// --- WheelSpin -------------------------------------------------------------------------

void WheelSpin::start() {
  position_ = static_cast<int>(random_(1, 34));
  phase_ = Phase::spinning;
  resetTimers();
}

// Gives back at most one event a call, however long the frame was; time beyond a step or blink
// interval is dropped, not carried over. Both clocks restart at the stop, so the result's three
// seconds count from there.
WheelSpin::Event WheelSpin::advance(double seconds) {
  if (phase_ == Phase::waiting || phase_ == Phase::finished) return Event::none;
  total_ += seconds;
  sinceStep_ += seconds;
  if (phase_ == Phase::spinning) {
    if (total_ >= kSpinSeconds) {
      // The frame that reaches the limit takes no further step, so the sector matches the bulbs
      // last drawn. With position 33 the leading slot is 37 % 35 = 2, which lies in sector 1.
      index_ = sectorOf(leadingSlot());
      resetTimers();
      phase_ = Phase::ended;
      return Event::stopped;
    }
    // A new top speed every frame, from 1.5 to 2.2, eased down to 0 at two seconds.
    const double s = static_cast<double>(random_(15, 22)) / 10;
    // The sine falls from 1 at the start through about 0.71 after one second to 0 at two. The
    // random draw above happens on each spinning frame, not only on those that step, which matters
    // to a scripted random source.
    const double speed = s * std::sin(std::numbers::pi / 2 + (total_ / 2) * std::numbers::pi / 2);
    if (sinceStep_ > kStepSeconds) {
      // Rounding up keeps the trail moving by at least one slot a step, however low the speed:
      // from 10, a speed of 2.2 leads to 13 and one of 0.1 to 11.
      position_ = static_cast<int>(std::ceil(position_ + speed));
      // A step is at most three slots, so one subtraction is enough: 34 at speed 2.2 gives 37,
      // which wraps to 1.
      if (position_ >= kPositions) position_ -= kPositions;
      sinceStep_ = 0;
      return Event::stepped;
    }
    return Event::none;
  }
  if (total_ > kResultSeconds) {
    phase_ = Phase::finished;
    return Event::finished;
  }
  if (sinceStep_ > kBlinkSeconds) {
    sinceStep_ = 0;
    return Event::blink;
  }
  return Event::none;
}

// --- WheelScene ------------------------------------------------------------------------

WheelScene::WheelScene(Game& game, std::shared_ptr<BonusSheet> sheet, WheelSpin::Random random)
    : game_(game),
      sheet_(std::move(sheet)),
      config_(game.gameConfigs.wheelScene),
      spin_(random ? std::move(random) : [&game](std::int64_t a, std::int64_t b) { return game.random(a, b); }) {}

// Despite its name, the configured circumference is used as the ring's diameter, and ballsX and
// ballsY as the corner of its bounding square. Slot 0 sits 1.8 degrees off the x axis and the
// slots follow about 10.3 degrees apart; a positive radiusOffset moves the point towards the
// centre.
void WheelScene::slotPoint(int v, double radiusOffset, double& x, double& y) const {
  const double r = config_.circumference / 2;
  const double cx = config_.ballsX + r, cy = config_.ballsY + r;
  const double a = std::numbers::pi / 100 + (v % WheelSpin::kSlots) * 2 * std::numbers::pi / WheelSpin::kSlots;
  x = cx + (r - radiusOffset) * std::cos(a);
  y = cy + (r - radiusOffset) * std::sin(a);
}

void WheelScene::create(const platform::SceneEvent& event) {
  if (const auto* params = scenes::overlayParams<scenes::WheelSceneParams>(event)) onComplete_ = params->onComplete;
  autoPlayer_ = session::isOn(game_.runtime.scenes(), session::fakePlayerActive);

  platform::Device* device = game_.runtime.services().device;
  const bool ios = device && device->facts().platformName == "ios";
  game_.audioClass.loadSound(kSpinSound, ios ? "sounds/wheelSpin.aiff" : "sounds/wheelSpin.ogg");
  game_.audioClass.loadSound(kPrizeSound, ios ? "sounds/wheelSound.aiff" : "sounds/wheelSound.ogg");

  platform::Runtime& rt = runtime();
  platform::Display& d = rt.display();
  platform::Group* v = view().get();
  const auto log = [this](const std::string& line) { game_.print(line); };

  auto backdrop = d.newRect(v, kCentreX, kCentreY, kContentWidth, kContentHeight);
  backdrop->name = "wheelBackdrop";
  backdrop->fill = platform::Paint::solid({0, 0, 0, 1});
  backdrop->alpha = 0.9;
  backdrop->onTouch = [](const platform::TouchEvent&) { return true; };

  if (auto back = sheet_->image(rt, v, "back", log)) {
    back->name = "wheelBack";
    back->x = kCentreX;
    back->y = kCentreY;
    back->xScale = back->yScale = config_.scale;
  }
  button_ = sheet_->image(rt, v, "button", log);
  if (button_) {
    button_->name = "startButton";
    button_->x = config_.buttonX;
    button_->y = config_.buttonY;
    button_->xScale = button_->yScale = config_.scale;
    button_->onTouch = [this](const platform::TouchEvent& e) {
      if (e.phase == platform::TouchPhase::began) startSpin(true);
      return true;
    };
  }
  label_ = d.newText(v, {.text = "PRESS THE\nBUTTON\n\n\n\nTO START\nBONUS WHEEL",
                         .font = game_.fonts[1],
                         .fontSize = config_.labelFontSize,
                         .align = platform::TextAlign::center,
                         .x = config_.labelX,
                         .y = config_.labelY});
  label_->name = "wheelLabel";
  if (game_.utility.isIpad()) label_->xScale = label_->yScale = 0.9;

  for (int slot = 0; slot < WheelSpin::kSlots; ++slot) {
    auto bulb = sheet_->image(rt, v, "bulb1", log);
    // The ring's bulbs share one image, so if it is missing for the first slot the rest are not
    // tried.
    if (!bulb) break;
    bulb->name = "slot" + std::to_string(slot);
    slotPoint(slot, 0, bulb->x, bulb->y);
    bulb->xScale = bulb->yScale = config_.scale;
  }
  for (int k = 1; k <= 5; ++k) {
    auto bulb = sheet_->image(rt, v, "bulb" + std::to_string(k), log);
    // A missing image is skipped and the later bulbs move up in lit_, so code that needs the
    // leading bulb checks for all five first.
    if (!bulb) continue;
    bulb->name = "litBulb" + std::to_string(k);
    bulb->xScale = bulb->yScale = config_.scale;
    bulb->isVisible = false;
    lit_.push_back(bulb);
  }
  arrow_ = sheet_->image(rt, v, "arrow", log);
  if (arrow_) {
    arrow_->name = "arrow";
    arrow_->isVisible = false;
  }

  keyListener_ = addKeyListener([this](const platform::KeyEvent& key) {
    if (key.keyName != "back") return false;
    // Acts on release and reports 0 in whatever phase the wheel is, even with a prize on show.
    if (key.phase == platform::KeyPhase::up && !closed_) close(0);
    return true;
  });
}

void WheelScene::show(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::did || !autoPlayer_) return;
  // The automatic player hears the sound at once and spins half a second later, so startSpin is
  // told not to play it again.
  game_.audioClass.playSound(kSpinSound);
  performWithDelay(500, [this](const platform::TimerEvent&) {
    if (!closed_) startSpin(false);
  });
}

void WheelScene::startSpin(bool withSound) {
  // Only the first start counts; later presses find the phase already past waiting.
  if (closed_ || spin_.phase() != WheelSpin::Phase::waiting) return;
  // Taken before the first frame arrives, so time spent waiting for the button doesn't count
  // towards the spin.
  previousFrame_ = runtime().getTimer();
  frameListener_ = addEnterFrameListener([this](const platform::FrameEvent&) { spinLoop(); });
  spin_.start();
  drawBalls();
  if (button_) button_->isVisible = false;
  label_->isVisible = false;
  if (withSound) game_.audioClass.playSound(kSpinSound);
}

void WheelScene::drawBalls() {
  const int position = spin_.position();
  for (std::size_t k = 0; k < lit_.size(); ++k) {
    slotPoint(position + static_cast<int>(k), 0, lit_[k]->x, lit_[k]->y);
    lit_[k]->isVisible = true;
  }
  if (arrow_) {
    const int lead = position + 4;
    slotPoint(lead, kArrowInset, arrow_->x, arrow_->y);
    const double a = std::numbers::pi / 100 + (lead % WheelSpin::kSlots) * 2 * std::numbers::pi / WheelSpin::kSlots;
    // Turns the arrow with the slot's angle, plus a quarter turn: at slot 0 that is 1.8 + 90 =
    // 91.8 degrees.
    arrow_->rotation = a * 180 / std::numbers::pi + 90;
    arrow_->isVisible = true;
  }
}

void WheelScene::spinLoop() {
  if (closed_) return;
  const double now = runtime().getTimer();
  const double seconds = (now - previousFrame_) / 1000;
  previousFrame_ = now;
  switch (spin_.advance(seconds)) {
    case WheelSpin::Event::none:
      break;
    case WheelSpin::Event::stepped:
      drawBalls();
      break;
    case WheelSpin::Event::stopped: {
      game_.audioClass.stopSound(kSpinSound);
      const std::size_t i = static_cast<std::size_t>(spin_.index() - 1);
      // Sectors count from 1 and the list from 0; a sector without a configured prize pays 0.
      const std::int64_t prize = i < config_.prizes.size() ? config_.prizes[i] : 0;
      label_->setText("YOU\nHAVE\nWON\n" + std::to_string(prize) + "\nCREDITS!");
      label_->isVisible = true;
      // Leaves the last lit bulb showing, the one over the winning sector, which then blinks.
      for (std::size_t k = 0; k + 1 < lit_.size(); ++k) lit_[k]->isVisible = false;
      performWithDelay(500, [this](const platform::TimerEvent&) { game_.audioClass.playSound(kPrizeSound); });
      break;
    }
    case WheelSpin::Event::blink:
      if (lit_.size() == 5) lit_[4]->isVisible = !lit_[4]->isVisible;
      break;
    case WheelSpin::Event::finished: {
      const std::size_t i = static_cast<std::size_t>(spin_.index() - 1);
      close(i < config_.prizes.size() ? static_cast<double>(config_.prizes[i]) : 0);
      break;
    }
  }
}

void WheelScene::close(double prize) {
  if (closed_) return;
  closed_ = true;
  // Must be set before hideOverlay, so that hide() leaves the reporting to this method; otherwise
  // it could report first and the prize passed here would be ignored.
  closing_ = true;
  platform::SceneManager& scenes = game_.runtime.scenes();
  if (scenes.overlay() == this) scenes.hideOverlay();
  report(prize);
}

void WheelScene::report(double prize) {
  if (reported_) return;
  // Set before the callback runs, so a callback that leads back here can't report twice.
  reported_ = true;
  if (onComplete_) {
    // The local copy keeps the callable alive while it runs, even if the call destroys this scene.
    auto fn = onComplete_;
    fn(prize);
  }
}

void WheelScene::hide(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::will) return;
  game_.audioClass.destroySound(kSpinSound);
  game_.audioClass.destroySound(kPrizeSound);
  runtime().removeListener(frameListener_);
  runtime().removeListener(keyListener_);
  if (!closing_) {
    // Closed by someone else: a prize already shown is paid, otherwise nothing.
    const bool shown = spin_.phase() == WheelSpin::Phase::ended;
    const std::size_t i = static_cast<std::size_t>(spin_.index() - 1);
    closed_ = true;
    report(shown && i < config_.prizes.size() ? static_cast<double>(config_.prizes[i]) : 0);
  }
}

void registerWheelScene(Game& game) {
  auto sheet = std::make_shared<BonusSheet>("images/wheel/wheel");
  // The factory holds the sheet, so successive openings share it while each gets a new scene with
  // a fresh spin. The game is captured by reference and must outlive the registration.
  game.runtime.scenes().registerScene(std::string(scenes::wheelScene), [&game, sheet] {
    return std::make_unique<WheelScene>(game, sheet);
  });
}

}  // namespace dn7::game
