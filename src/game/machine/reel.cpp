#include "game/machine/reel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "slot/symbols.h"

namespace dn7::game {

namespace {
// The two wilds: their payline picture flips while it blinks.
bool isWild(int id) { return id == slot::symbols::lowWild || id == slot::symbols::highWild; }

// The machine data knows one easing, the decelerating sine.
platform::Easing toEngine(slot::Easing) { return platform::Easing::outSine; }
}  // namespace

Reel::Reel(platform::Runtime& runtime, const slot::ReelData& reelData, const slot::SpinAnimation& spinAnimation,
           ReelPictures pictures, slot::RandomSource& random)
    : runtime_(runtime),
      reelData_(reelData),
      spinAnimation_(spinAnimation),
      pictures_(std::move(pictures)),
      random_(random) {}

// Needs groupView_ to exist and leaves y to the caller. Returns null when the name has no frame or
// the image cannot be made.
Reel::ImageRef Reel::newPicture(const std::string& name, bool visible) {
  if (!pictures_.frameIndex) return nullptr;
  const std::optional<int> frame = pictures_.frameIndex(name);
  if (!frame) return nullptr;
  ImageRef img = runtime_.display().newSheetImage(groupView_.get(), pictures_.sheet, *frame);
  if (!img) return nullptr;
  img->x = x_;
  img->isVisible = visible;
  img->name = name;
  return img;
}

Reel::ImageRef Reel::newIcon(int id, bool visible) {
  ImageRef img = newPicture(slot::itemFrameName(id, false), visible);
  if (img) icons_[id].push_back(img);
  return img;
}

// The picture of result symbol `id` for the entry at the top: the id's `items` picture
// unless it still shows in the top or middle slot (the bottom one is leaving), else
// another of its pictures, which becomes the id's `items` picture from now on.
Reel::ImageRef Reel::resultPicture(int id) {
  const auto free = [this](const ImageRef& img) { return img != currentItems_[0] && img != currentItems_[1]; };
  ImageRef img = item(id);
  if (!img || free(img)) return img;
  for (const ImageRef& other : picturesOf(id)) {
    if (free(other)) {
      items_[id] = other;
      return other;
    }
  }
  return img;  // not reached: an id never shows in more slots than it has pictures
}

const std::vector<Reel::ImageRef>& Reel::picturesOf(int id) const {
  static const std::vector<ImageRef> kNone;
  auto it = icons_.find(id);
  return it == icons_.end() ? kNone : it->second;
}

std::shared_ptr<platform::Group> Reel::initialize() {
  slot::ReelGraphics& g = reelData_.graphics;
  const int rows = std::max(2, reelData_.items.itemsPerReel);
  h_ = g.reelHeight / (rows - 1);
  x_ = g.reelXPosition + g.reelWidth / 2;
  g.reelXPosition = x_;  // from here on the column's centre line
  y0_ = g.reelYPosition;
  items_.clear();
  litItems_.clear();
  hiddenItems_.clear();
  currentItems_ = {};
  groupView_ = std::make_shared<platform::Group>();  // the caller inserts it where the reels belong
  spinning_ = false;

  const int count = reelData_.items.itemsNumber;
  icons_.clear();
  std::array<int, 3> shown{};
  for (int& id : shown) id = random_.random(1, count);

  // Creation order is the stacking order: the spares and the hidden pool, then the
  // three on display, then the lit pictures on top.
  //
  // Each id has a spare picture beside its `items` one: when a result symbol enters
  // while its picture is still on display in another slot, the free one enters instead
  // (one picture in two slots would move twice a frame and land the strip early).
  for (int id = 1; id <= count; ++id) newIcon(id, false);
  for (int id = 1; id <= count; ++id) {
    if (std::find(shown.begin(), shown.end(), id) != shown.end()) continue;
    if (ImageRef img = newIcon(id, false)) {
      hiddenItems_.push_back(img);
      items_[id] = img;
    }
  }
  // Start one unit above the top and bottom rows, as the machine shows before its
  // first spin.
  const double startY[3] = {y0_ - h_ / 2 + kIconHalfHeight + 10, y0_ + h_, y0_ + 3 * h_ / 2 + kIconHalfHeight + 10};
  for (std::size_t slot = 0; slot < 3; ++slot) {
    ImageRef img = newIcon(shown[slot], true);
    if (img) {
      img->y = startY[slot];
      items_[shown[slot]] = img;  // a repeated id keeps the later picture
    }
    currentItems_[slot] = img;
  }
  for (int id = 1; id <= count; ++id) {
    if (ImageRef lit = newPicture(slot::itemFrameName(id, true), false)) litItems_[id] = lit;
  }
  return groupView_;
}

void Reel::setStopEventListener(std::function<void(int index)> eventHandler) {
  stopListener_ = std::move(eventHandler);
}

void Reel::startColumnSpin(const ReelColumn& column, bool undisplaced) {
  result_ = &column;
  undisplaced_ = undisplaced;
  spinning_ = true;
  calledStop_ = false;
  // Number of the next result row to feed in, from 1 to 3; 4 means all three have entered.
  lastCount_ = 1;
  if (currentItems_[1]) currentItems_[1]->isVisible = true;
  for (auto& [id, lit] : litItems_) lit->isVisible = false;
}

void Reel::placeSlots(double topY) {
  for (std::size_t slot = 0; slot < 3; ++slot) {
    if (!currentItems_[slot]) continue;
    currentItems_[slot]->x = x_;
    currentItems_[slot]->y = topY + static_cast<double>(slot) * h_;
  }
}

void Reel::updatePosition(double deltaTime, double speed) {
  if (isNudge_ || !spinning_) return;

  // Entry test on the previous frame's positions: the top icon's upper edge has
  // reached the top row's centre line.
  const ImageRef& top = currentItems_[0];
  const double topY = top ? top->y : y0_ + kIconHalfHeight;
  if (topY >= y0_ + kIconHalfHeight && lastCount_ <= 3) {
    ImageRef leaving = currentItems_[2];
    if (leaving) leaving->isVisible = false;
    ImageRef entering;
    if (!calledStop_) {
      if (!hiddenItems_.empty()) {
        const int n = static_cast<int>(hiddenItems_.size());
        const int pick = std::clamp(random_.random(1, n), 1, n) - 1;
        entering = hiddenItems_[static_cast<std::size_t>(pick)];
        if (leaving) hiddenItems_[static_cast<std::size_t>(pick)] = leaving;
        else hiddenItems_.erase(hiddenItems_.begin() + pick);
      } else {
        entering = leaving;
      }
      currentItems_ = {entering, currentItems_[0], currentItems_[1]};
      if (entering) entering->isVisible = true;
    } else {
      entering = resultPicture((*result_)[static_cast<std::size_t>(lastCount_ - 1)]);
      currentItems_ = {entering, currentItems_[0], currentItems_[1]};
      for (const ImageRef& img : currentItems_) {
        if (img) img->isVisible = true;
      }
      ++lastCount_;
    }
    placeSlots(y0_ - kIconHalfHeight);
  }

  const double dy = speed * deltaTime;
  for (const ImageRef& img : currentItems_) {
    if (img) img->y += dy;
  }

  if (lastCount_ == 4) {
    const double target = undisplaced_ ? y0_ + h_ / 2 : y0_ + h_;
    const ImageRef& middle = currentItems_[1];
    if (!middle || middle->y >= target) land();
  }
}

void Reel::land() {
  // Exact positions come first, to drop the last frame's overshoot, since the bounce moves are
  // relative.
  placeSlots(undisplaced_ ? y0_ - h_ / 2 : y0_);

  // Down by the bounce distance and back, each half out-sine. The second half is
  // scheduled by delay so the whole bounce takes exactly twice the bounce time.
  // A bounce time that is not a number would leave the icons nowhere: take 75 ms.
  const double half = std::isfinite(spinAnimation_.bounceTime) ? spinAnimation_.bounceTime : 75;
  for (const ImageRef& img : currentItems_) {
    if (!img) continue;
    runtime_.transitions().to(img, platform::TransitionDef{
                                       .time = half,
                                       .easing = toEngine(spinAnimation_.easingBegan),
                                       .y = spinAnimation_.bounceDistance,
                                       .delta = true,
                                   });
    runtime_.transitions().to(img, platform::TransitionDef{
                                       .time = half,
                                       .delay = half,
                                       .easing = toEngine(spinAnimation_.easingEnded),
                                       .y = -spinAnimation_.bounceDistance,
                                       .delta = true,
                                   });
  }

  // The listener runs before spinning_ is cleared, so a spin started inside it would be switched
  // off again below.
  if (stopListener_) stopListener_(index_);

  // Rebuilt from scratch, because result icons were taken from items_ without leaving the pool. A
  // result of 3, 7, 3 out of 10 symbols leaves 8 hidden.
  hiddenItems_.clear();
  for (const auto& [id, img] : items_) {
    if (std::find(result_->begin(), result_->end(), id) == result_->end()) hiddenItems_.push_back(img);
  }
  spinning_ = false;
}

void Reel::stopSpin(int index) {
  if (calledStop_) return;
  calledStop_ = true;
  index_ = index;
}

void Reel::nudgeUp(std::function<void()> f) {
  if (!f) return;
  f_ = std::move(f);
  isNudge_ = true;
  isNudgeUp_ = true;
  isNudgeDown_ = false;
  // Row 3 (the top icon) wraps round to a slot below the bottom one; the strip then
  // rises half a row.
  ImageRef wrapped = currentItems_[0];
  if (wrapped) wrapped->y = y0_ + 5 * h_ / 2;
  // With Y0 at 0 and H at 100, the icons now stand at 50, 150 and 250 and will rise to 0, 100 and
  // 200.
  currentItems_ = {currentItems_[1], currentItems_[2], wrapped};
}

void Reel::nudgeDown(std::function<void()> f) {
  if (!f) return;
  f_ = std::move(f);
  isNudge_ = true;
  isNudgeUp_ = false;
  isNudgeDown_ = true;
}

void Reel::nudge(double deltaTime, double speed) {
  if (!isNudge_) return;
  const ImageRef& top = currentItems_[0];
  if (isNudgeDown_) {
    const double dy = speed / 30 * deltaTime;
    for (const ImageRef& img : currentItems_) {
      if (img) img->y += dy;
    }
    if (!top || top->y >= y0_) endNudge();
  } else {
    const double dy = speed / 40 * deltaTime;
    for (const ImageRef& img : currentItems_) {
      if (img) img->y -= dy;
    }
    if (!top || top->y <= y0_) endNudge();
  }
}

void Reel::endNudge() {
  placeSlots(y0_);
  isNudge_ = false;
  isNudgeUp_ = false;
  isNudgeDown_ = false;
  // Moved out before the call, so the callback may start another nudge, which sets f_ again.
  auto f = std::move(f_);
  f_ = nullptr;
  if (f) f();
}

Reel::ImageRef Reel::item(int id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

Reel::ImageRef Reel::litItem(int id) const {
  auto it = litItems_.find(id);
  return it == litItems_.end() ? nullptr : it->second;
}

Reel::ImageRef Reel::paylineLit() const {
  if (!result_) return nullptr;
  // Reads the caller's column at the time of the call, so a change made to it after the landing
  // counts.
  return litItem((*result_)[1]);
}

void Reel::flashIcon(bool shouldHighlight) {
  if (!result_) return;
  // Always on the payline row, also for a reel that stopped half a row short.
  if (ImageRef lit = paylineLit()) {
    lit->x = x_;
    lit->y = y0_ + h_;
    lit->isVisible = shouldHighlight;
  }
  if (currentItems_[1]) currentItems_[1]->isVisible = !shouldHighlight;
}

void Reel::blink(bool shouldBlink) {
  if (shouldBlink) {
    blinking_ = true;
    cumulBlinkTime_ = 0;
    cumulSTime_ = 0;
    return;
  }
  if (!blinking_) return;
  blinking_ = false;
  if (const ImageRef& middle = currentItems_[1]) {
    middle->isVisible = !middle->isVisible;
    middle->xScale = 1;
  }
  if (ImageRef lit = paylineLit()) {
    lit->isVisible = true;
    lit->xScale = 1;
  }
}

double Reel::flipScale(double f) {
  // One full turn as f goes from 0 to 1: 0.125 gives 0.5, and 0.375 gives -0.5, the mirrored
  // picture. Past 1 the scale stays at 1, so there is a single flip.
  if (f > 0 && f < 0.25) return 1 - 4 * f;
  if (f > 0.25 && f < 0.5) return -4 * (f - 0.25);
  if (f > 0.5 && f < 0.75) return -1 + 4 * (f - 0.5);
  if (f > 0.75 && f < 1) return 4 * (f - 0.75);
  return 1;
}

void Reel::updateBlink(double deltaTime, double totalTime) {
  if (!blinking_) return;
  double s = 1;
  const int payline = result_ ? (*result_)[1] : 0;
  if (isWild(payline)) {
    cumulSTime_ += deltaTime;
    // The clock runs in seconds and totalTime is in milliseconds: 0.25 s into 2000 ms gives a
    // fraction of 0.125.
    s = totalTime > 0 ? flipScale(cumulSTime_ / (totalTime / 1000)) : 1;
  }
  const ImageRef& middle = currentItems_[1];
  ImageRef lit = paylineLit();
  if (middle) middle->xScale = s;
  if (lit) lit->xScale = s;
  cumulBlinkTime_ += deltaTime;
  if (cumulBlinkTime_ >= 0.1) {
    // Restarts from zero and drops the remainder: at 0.04 s per frame the pictures change every
    // third frame, after 0.12 s.
    cumulBlinkTime_ = 0;
    if (middle) middle->isVisible = !middle->isVisible;
    if (lit) lit->isVisible = !lit->isVisible;
  }
}

}  // namespace dn7::game
