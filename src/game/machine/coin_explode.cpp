/*
 * Runs one coin effect at a time, either a burst from below the screen or a shower from above.
 * Both begin with start(), which clears the previous effect through hide() and opens a new group;
 * they then add emitters and book their own hide() on a timer. Delayed steps go through after(),
 * so their handles sit in timers_ and end with the effect.
 */
#include "game/machine/coin_explode.h"

#include <utility>

#include "platform/runtime.h"

namespace dn7::game {

CoinExplode::CoinExplode(platform::Runtime& runtime)
    : runtime_(runtime), configs_(coinExplodeConfigs(runtime.config().contentWidth, runtime.config().contentHeight)) {}

CoinExplode::~CoinExplode() {
  // The callbacks capture `this`, so none may fire once the object is gone.
  for (const auto& h : timers_) runtime_.timers().cancel(h);
}

void CoinExplode::hide() {
  for (const auto& h : timers_) runtime_.timers().cancel(h);
  timers_.clear();
  for (const auto& e : emitters_) e->removeSelf();
  emitters_.clear();
  if (group_) group_->removeSelf();
  group_.reset();
}

void CoinExplode::start() {
  hide();
  group_ = runtime_.display().newGroup(nullptr);  // above everything shown now, on no screen
  group_->name = "coinEffect";
}

void CoinExplode::after(double ms, std::function<void()> fn) {
  timers_.push_back(runtime_.timers().performWithDelay(ms, [fn = std::move(fn)](const platform::TimerEvent&) { fn(); }));
}

double CoinExplode::explode(int numberOfEmitters) {
  start();
  const double W = runtime_.config().contentWidth;
  const double H = runtime_.config().contentHeight;
  for (int i = 1; i <= numberOfEmitters; ++i) {
    auto e = runtime_.display().newEmitter(group_.get(), configs_.explode);
    if (!e) continue;
    // Dividing by one more than the count keeps emitters off the side edges: three on a width of
    // 480 stand at 120, 240 and 360.
    e->x = W / (numberOfEmitters + 1) * i;
    e->y = H + kEmitterOffset;
    emitters_.push_back(std::move(e));
  }
  after(kExplodeTime, [this] { hide(); });
  return kExplodeTime;
}

double CoinExplode::rain(int numberOfEmitters, double timeToRun, int particles) {
  start();
  const double W = runtime_.config().contentWidth;
  platform::EmitterParams params = configs_.rain;
  params.maxParticles = particles;
  const auto place = [this, W, numberOfEmitters, params](int i) {
    auto e = runtime_.display().newEmitter(group_.get(), params);
    if (!e) return;
    e->x = W / (numberOfEmitters + 1) * i;
    e->y = -kEmitterOffset;
    emitters_.push_back(std::move(e));
  };
  if (numberOfEmitters >= 1) place(1);
  // Timers of this effect only: a removed or replaced shower cancels them.
  for (int i = 2; i <= numberOfEmitters; ++i) after(i * kRainEmitterDelay, [place, i] { place(i); });
  // An emitter due later than this never appears: at 4000 ms, emitter 5 with its 5000 ms delay is
  // cancelled.
  after(timeToRun, [this] { hide(); });
  return timeToRun;
}

}  // namespace dn7::game
