/*
 * Builds a modal alert out of ordinary display objects on the runtime's stage and passes the
 * chosen button back through a callback. One alert is open at a time: a non-null overlay_ marks
 * it, and show() queues whatever arrives meanwhile. open() lays out the box and registers a key
 * listener and a frame listener; answer() undoes all of that, runs the callback and then opens the
 * next alert in the queue. attach() has to come before show() for anything to be drawn, and
 * detach() has to run while the runtime still exists.
 */
#include "platform/sdl/window_alerts.h"

#include <algorithm>

#include "platform/font_aliases.h"

namespace dn7::platform::sdl {

namespace {
// Sizes in content units. Text and buttons share the inner width of 400 - 2 * 24 = 352.
constexpr double kBoxWidth = 400;
constexpr double kPadding = 24;
constexpr double kButtonHeight = 56;
constexpr double kGap = 12;
}  // namespace

WindowAlerts::~WindowAlerts() { detach(); }

void WindowAlerts::attach(Runtime& runtime) { runtime_ = &runtime; }

// Drops the open alert and the queued ones without calling their callbacks. A second call, such as
// the destructor's after an explicit detach, finds nothing left to remove.
void WindowAlerts::detach() {
  if (runtime_) {
    if (keyListener_) runtime_->removeListener(keyListener_);
    if (frameListener_) runtime_->removeListener(frameListener_);
  }
  keyListener_ = frameListener_ = 0;
  if (overlay_) overlay_->removeSelf();
  overlay_.reset();
  queue_.clear();
  runtime_ = nullptr;
}

void WindowAlerts::show(const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons, std::function<void(int)> onAnswer) {
  Pending p{title, message, buttons, std::move(onAnswer)};
  // At least one button must exist: open() divides the row's width by their number.
  if (p.buttons.empty()) p.buttons.push_back("OK");
  if (!runtime_) {
    // Not attached (no window yet): nothing can be shown; the alert counts as dismissed.
    if (p.onAnswer) p.onAnswer(0);
    return;
  }
  if (overlay_) {
    queue_.push_back(std::move(p));
    return;
  }
  open(std::move(p));
}

void WindowAlerts::open(Pending alert) {
  Runtime& rt = *runtime_;
  Display& d = rt.display();
  const double w = rt.config().contentWidth, h = rt.config().contentHeight;
  overlay_ = d.newGroup(nullptr);
  overlay_->name = "alert";
  Group* g = overlay_.get();

  auto dim = d.newRect(g, w / 2, h / 2, w, h);
  dim->name = "alertDim";
  dim->fill = Paint::solid({0, 0, 0, 0.55f});
  dim->isHitTestable = true;
  dim->onTouch = [](const TouchEvent&) { return true; };  // modal: nothing below is touched

  const double textWidth = kBoxWidth - 2 * kPadding;
  const std::string bold(kSystemFontBold), regular(kSystemFont);
  const double titleH = alert.title.empty() ? 0 : d.measurer().measure(alert.title, bold, 24, textWidth).height;
  const double messageH =
      alert.message.empty() ? 0 : d.measurer().measure(alert.message, regular, 20, textWidth).height;
  // A gap is added only after a text that is there. With a title 30 high and a message 50 high the
  // box is 24 + 30 + 12 + 50 + 12 + 56 + 24 = 208, so on an 800 high stage it starts at 296. A box
  // taller than the stage starts at 0, which keeps its title in view.
  const double boxH = kPadding + titleH + (titleH > 0 ? kGap : 0) + messageH + (messageH > 0 ? kGap : 0) +
                      kButtonHeight + kPadding;
  const double top = std::max(0.0, (h - boxH) / 2);

  auto box = d.newRoundedRect(g, w / 2, top + boxH / 2, kBoxWidth, boxH, 16);
  box->name = "alertBox";
  box->fill = Paint::vertical({0.97f, 0.97f, 0.99f, 1}, {0.86f, 0.87f, 0.92f, 1});
  box->stroke = Paint::solid({0.3f, 0.3f, 0.4f, 1});
  box->strokeWidth = 2;

  double y = top + kPadding;
  if (titleH > 0) {
    auto t = d.newText(g, {.text = alert.title, .font = bold, .fontSize = 24, .width = textWidth,
                           .align = TextAlign::center, .x = w / 2, .y = y + titleH / 2});
    t->name = "alertTitle";
    t->fill = Paint::solid({0.1f, 0.1f, 0.15f, 1});
    y += titleH + kGap;
  }
  if (messageH > 0) {
    auto m = d.newText(g, {.text = alert.message, .font = regular, .fontSize = 20, .width = textWidth,
                           .align = TextAlign::center, .x = w / 2, .y = y + messageH / 2});
    m->name = "alertMessage";
    m->fill = Paint::solid({0.15f, 0.15f, 0.2f, 1});
    y += messageH + kGap;
  }

  const int n = static_cast<int>(alert.buttons.size());
  // Two buttons get (352 - 12) / 2 = 170 each; on a stage 480 wide their centres are at 149 and
  // 331.
  const double bw = (textWidth - kGap * (n - 1)) / n;
  for (int i = 0; i < n; ++i) {
    const double cx = w / 2 - textWidth / 2 + bw / 2 + i * (bw + kGap);
    auto b = d.newRoundedRect(g, cx, y + kButtonHeight / 2, bw, kButtonHeight, 12);
    b->name = buttonName(i + 1);
    b->fill = Paint::vertical({0.3f, 0.5f, 0.95f, 1}, {0.15f, 0.3f, 0.75f, 1});
    const int index = i + 1;
    // Each touch phase is consumed, but the release is what answers. The index is captured by
    // value because the handler outlives the loop.
    b->onTouch = [this, index](const TouchEvent& e) {
      if (e.phase == TouchPhase::ended) answer(index);
      return true;
    };
    // A long label shrinks to fit its button.
    const std::string& caption = alert.buttons[static_cast<std::size_t>(i)];
    // Shrinks in steps of one down to 10 and stops there even if the label is still too wide. The
    // 12 units leave a margin of 6 on each side.
    double size = 20;
    while (size > 10 && d.measurer().measure(caption, bold, size, 0).width > bw - 12) size -= 1;
    auto label = d.newText(g, {.text = caption, .font = bold, .fontSize = size, .x = cx, .y = y + kButtonHeight / 2});
    label->name = "alertButtonLabel" + std::to_string(index);
    label->align = TextAlign::center;
  }

  onAnswer_ = std::move(alert.onAnswer);
  // Takes both phases of the back key, so the game underneath sees neither, and answers on the
  // release. Other keys pass through.
  keyListener_ = rt.addKeyListener([this](const KeyEvent& e) {
    if (e.keyName != "back") return false;
    if (e.phase == KeyPhase::up) answer(0);
    return true;
  });
  // Objects inserted later would lie above the alert; it stays on top.
  frameListener_ = rt.addEnterFrameListener([this](const FrameEvent&) {
    if (overlay_ && overlay_->parent() && overlay_->parent()->children().back() != overlay_) overlay_->toFront();
  });
}

// The alert's state is cleared before the callback runs, so a callback that calls show() gets its
// new alert opened at once instead of queued.
void WindowAlerts::answer(int index) {
  if (!overlay_ || !runtime_) return;
  auto cb = std::move(onAnswer_);
  onAnswer_ = nullptr;
  runtime_->removeListener(keyListener_);
  runtime_->removeListener(frameListener_);
  keyListener_ = frameListener_ = 0;
  // The runtime runs a copy of the touch handler, so the box can go at once.
  auto overlay = std::move(overlay_);
  overlay_.reset();
  overlay->removeSelf();
  // Guarded here, not only by the touch or key delivery around us: an answer that
  // throws must not keep the next alert in the queue from opening.
  if (cb) runtime_->guarded([&] { cb(index); });
  // The callback may have detached this object or opened another alert. In the second case the
  // queue waits until that one is answered.
  if (runtime_ && !overlay_ && !queue_.empty()) {
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    open(std::move(next));
  }
}

}  // namespace dn7::platform::sdl
