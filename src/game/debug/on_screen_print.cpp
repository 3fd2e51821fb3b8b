/*
 * Collects the game's printed lines and draws them in a full-screen view on request. A line enters
 * through the print hook, is stamped by newStatement() and waits in pending_; nothing is drawn at
 * that moment. While the view is open, a timer runs movePending(), which shifts waiting lines to
 * shown_ and passes each to putLine(). Closing the view destroys its display objects but keeps
 * shown_, from which showOnScreen() redraws the earlier lines before it takes up the waiting ones.
 */
#include "game/debug/on_screen_print.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "game/core/channels.h"
#include "platform/font_aliases.h"

namespace dn7::game {
namespace {

using platform::Color;

constexpr Color kGreen{0.2f, 1, 0.2f, 1};
constexpr Color kPurple{0.75f, 0.35f, 1, 1};
constexpr Color kYellow{1, 1, 0.2f, 1};
constexpr Color kCyan{0.2f, 1, 1, 1};
constexpr Color kMagenta{1, 0.25f, 1, 1};
constexpr Color kButtonGrey{0.45f, 0.45f, 0.45f, 1};
constexpr Color kAutoScrollOn{0.15f, 0.6f, 0.2f, 1};
constexpr double kButtonHeight = 50, kButtonLabelSize = 20;
constexpr double kAreaTop = 60, kAreaSide = 20;
// kBottomSpace is the free room kept under the last line in the scroll area, and also the scroll
// height of an empty log.
constexpr double kLineSize = 16, kLineInset = 5, kLineGap = 5, kBottomSpace = 32;
constexpr double kScrollTime = 300;

bool has(const std::string& line, const char* a, const char* b) {
  return line.find(a) != std::string::npos || line.find(b) != std::string::npos;
}

}  // namespace

std::string OnScreenPrint::stamped(double wallClockSeconds, const std::string& text) {
  // Drops the fraction of a second by rounding down.
  const std::time_t t = static_cast<std::time_t>(std::floor(wallClockSeconds));
  std::tm local{};
  localtime_r(&t, &local);
  // Maps 0 to 23 onto the 12-hour clock: 13:05:09 becomes 01:05:09, while hours 0 and 12 both
  // leave a remainder of 0 and are written as 12.
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, local.tm_min, local.tm_sec);
  return std::string(buf) + " : " + text;
}

// The tests run in order and the first match wins, so a line naming both applovin and admob is
// yellow. Matching is case-sensitive and knows just the two spellings given for each name.
platform::Color OnScreenPrint::lineColor(const std::string& line) {
  if (has(line, "Countly", "countly")) return kPurple;
  if (has(line, "applovin", "Applovin")) return kYellow;
  if (has(line, "admob", "Admob")) return kCyan;
  if (has(line, "vungle", "Vungle")) return kMagenta;
  return kGreen;
}

// The earlier hook is kept only to be put back by the destructor; it is not called while this one
// is installed. The new hook captures this, so it must not stay in the game beyond this object's
// life.
OnScreenPrint::OnScreenPrint(Game& game) : game_(game), previousCapture_(game.printCapture) {
  // The game hands over its lines with their tabs already made spaces.
  game.printCapture = [this](const std::string& line) {
    newStatement(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  };
}

OnScreenPrint::~OnScreenPrint() {
  hide();
  game_.printCapture = previousCapture_;
}

std::size_t OnScreenPrint::newStatement(const std::string& statement) {
  if (statement.empty()) return pending_.size();
  // At the limit the oldest line makes way: with 2000 waiting, one more drops the first and the
  // count stays at 2000.
  pending_.push_back(stamped(game_.runtime.wallClock(), statement));
  while (pending_.size() > kMaxLines) pending_.pop_front();
  while (shown_.size() > kMaxLines) shown_.pop_front();
  return pending_.size();
}

void OnScreenPrint::clearPrints() {
  pending_.clear();
  shown_.clear();
  blockColor_.reset();
  // With the view closed there is nothing drawn to clear, and emptying the queues is enough. With
  // it open, linesHeight_ returns to 0 so that the next line starts at the top again.
  if (area_) {
    area_->clearContent();
    area_->setScrollHeight(kBottomSpace);
    linesHeight_ = 0;
    lastLine_.reset();
  }
}

// Draws one line below the previous ones and keeps the colour state of ad listener blocks. The
// line with the start marker sets the block's colour from its own text, and the lines after it
// take that colour whatever they name. If a start line names admob, all is cyan up to and
// including the end line, since the colour is picked before blockColor_ is reset.
void OnScreenPrint::putLine(const std::string& line) {
  platform::Runtime& rt = game_.runtime;
  const double width = rt.config().contentWidth - 2 * kAreaSide;
  Color color = lineColor(line);
  const bool starts = line.find("START AD LISTENER") != std::string::npos;
  if (starts) {
    blockColor_ = color;
    // The dashed line just above opens the block too.
    if (lines_ && lines_->numChildren() > 1 && lastLine_) lastLine_->fill = platform::Paint::solid(color);
  }
  if (blockColor_) color = *blockColor_;
  if (line.find("END AD LISTENER") != std::string::npos) blockColor_.reset();
  if (!lines_) return;
  auto text = rt.display().newText(lines_.get(), {.text = line,
                                                  .font = std::string(Utility::kDefaultFont),
                                                  .fontSize = kLineSize,
                                                  .width = width - 10,
                                                  .align = platform::TextAlign::left});
  text->anchorX = 0;
  text->anchorY = 0;
  text->x = kLineInset;
  // The top-left anchor makes y the upper edge, so heights simply add up. The first line sits at
  // 5; if it is 20 high, linesHeight_ becomes 25 and the next line starts at 30. Wrapped lines
  // count with their full height.
  text->y = linesHeight_ + kLineGap;
  text->fill = platform::Paint::solid(color);
  linesHeight_ = text->y + text->height();
  lastLine_ = text;
  // The scroll height must grow before the scroll below, or the bottom edge would still be that of
  // the shorter content.
  area_->setScrollHeight(linesHeight_ + kBottomSpace);
  if (autoScroll_) area_->scrollTo(platform::ScrollEdge::bottom, kScrollTime);
}

void OnScreenPrint::movePending() {
  while (!pending_.empty()) {
    // Drawn from shown_.back(), because the string has been moved out of pending_ by then. The
    // limit on shown_ is applied once after the loop.
    shown_.push_back(std::move(pending_.front()));
    pending_.pop_front();
    putLine(shown_.back());
  }
  while (shown_.size() > kMaxLines) shown_.pop_front();
}

void OnScreenPrint::showOnScreen() {
  if (view_) return;
  channels::send(game_.runtime.dispatcher(), channels::ad::Hide{.adType = channels::AdType::banner});
  buildView();
  // The replay begins at the oldest kept line, so a block colour left from earlier drawing must
  // not tint it. The view has to exist by now, as putLine() draws nothing without lines_.
  blockColor_.reset();
  for (const std::string& line : shown_) putLine(line);
  movePending();
  refresh_ = game_.runtime.timers().performWithDelay(kRefreshMs, [this](const platform::TimerEvent&) { movePending(); }, 0);
}

// Does nothing when the view is closed, so the destructor can call it freely and the banner is
// asked for again only after showOnScreen() has hidden it.
void OnScreenPrint::hide() {
  if (!view_) return;
  if (refresh_) game_.runtime.timers().cancel(*refresh_);
  // The handles to the view's parts are dropped along with it: a null lines_ or area_ tells
  // putLine() and clearPrints() that nothing is on screen.
  refresh_.reset();
  view_->removeSelf();
  view_.reset();
  area_.reset();
  lines_.reset();
  lastLine_.reset();
  linesHeight_ = 0;
  channels::send(game_.runtime.dispatcher(), channels::ad::Show{.adType = channels::AdType::banner});
}

void OnScreenPrint::buildView() {
  platform::Runtime& rt = game_.runtime;
  platform::Display& d = rt.display();
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  view_ = d.newGroup(rt.stage().get());
  view_->name = "onScreenLog";
  auto panel = d.newRect(view_.get(), W / 2, H / 2, W, H);
  panel->fill = platform::Paint::solid({0, 0, 0, 1});
  // The backdrop takes all touches that reach it, which keeps the game underneath from reacting
  // while the log is open.
  panel->onTouch = [](const platform::TouchEvent&) { return true; };

  auto button = [&](const char* label, const char* name, double x, double width, Color fill,
                    std::function<void()> action) {
    auto bg = d.newRect(view_.get(), x, kButtonHeight / 2, width, kButtonHeight);
    bg->name = name;
    bg->fill = platform::Paint::solid(fill);
    auto text = d.newText(view_.get(), {.text = label,
                                        .font = std::string(Utility::kDefaultFont),
                                        .fontSize = kButtonLabelSize,
                                        .align = platform::TextAlign::center,
                                        .x = x,
                                        .y = kButtonHeight / 2});
    text->align = platform::TextAlign::center;
    bg->onTouch = [action = std::move(action)](const platform::TouchEvent& e) {
      if (e.phase == platform::TouchPhase::ended) action();
      return true;
    };
    return bg;
  };
  button("CLEAR", "logClear", W / 8, W / 4, kButtonGrey, [this] {
    clearPrints();
    // This empty line is only drawn. It enters neither queue, so it is gone when the view is
    // opened again.
    putLine("");
  });
  auto autoButton = button("AUTO SCROLL", "logAutoScroll", W / 2, W * 0.3, autoScroll_ ? kAutoScrollOn : kButtonGrey, {});
  // The handler is stored in the button itself, so a shared pointer captured there would keep the
  // button alive for good; the weak one avoids that cycle. This handler also replaces the one made
  // by the helper, whose action is empty here and would throw if called.
  std::weak_ptr<platform::Rect> weakAuto = autoButton;
  autoButton->onTouch = [this, weakAuto](const platform::TouchEvent& e) {
    if (e.phase != platform::TouchPhase::ended) return true;
    autoScroll_ = !autoScroll_;
    if (auto b = weakAuto.lock()) b->fill = platform::Paint::solid(autoScroll_ ? kAutoScrollOn : kButtonGrey);
    return true;
  };
  button("Close", "logClose", W - W / 8, W / 4, kButtonGrey, [this] { hide(); });

  // For a content height of 800 the area runs from 60 to 760, below the button row and 40 units
  // short of the bottom edge.
  area_ = platform::ScrollView::create(rt, view_.get(),
                                       {.left = kAreaSide,
                                        .top = kAreaTop,
                                        .width = W - 2 * kAreaSide,
                                        .height = H - 100,
                                        .scrollHeight = kBottomSpace,
                                        .background = platform::Paint::solid({0.15f, 0.15f, 0.15f, 1})});
  area_->name = "logArea";
  lines_ = area_->content();
  lines_->name = "logLines";
}

}  // namespace dn7::game
