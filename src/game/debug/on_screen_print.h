// `debuggerOnScreenPrint`: the on-screen log. Captures every line the game prints
// (with a 12-hour time stamp), keeps the newest 2000 pending and 2000 shown lines, and
// shows them in a full-screen scrolling view with CLEAR, AUTO SCROLL and Close; ad
// listener blocks and analytics lines are coloured.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "platform/display.h"
#include "platform/widgets/scroll_view.h"

namespace dn7::game {

class OnScreenPrint {
 public:
  static constexpr std::size_t kMaxLines = 2000;
  static constexpr double kRefreshMs = 500;

  // Hooks into the Game's print: from now on every printed line is captured and still
  // written to the console.
  explicit OnScreenPrint(Game& game);
  ~OnScreenPrint();
  OnScreenPrint(const OnScreenPrint&) = delete;
  OnScreenPrint& operator=(const OnScreenPrint&) = delete;

  // Captures one line (nothing for an empty text); returns the number of pending lines.
  std::size_t newStatement(const std::string& statement);
  const std::deque<std::string>& getPrintStatements() const { return pending_; }
  const std::deque<std::string>& shownStatements() const { return shown_; }
  void clearPrints();

  void showOnScreen();
  void hide();
  bool isOpen() const { return static_cast<bool>(view_); }
  bool autoScroll() const { return autoScroll_; }

  // The colour a line takes in the view (green, or by what it names).
  static platform::Color lineColor(const std::string& line);
  // "hh:mm:ss : text", on a 12-hour clock (01 to 12) of the local time.
  static std::string stamped(double wallClockSeconds, const std::string& text);

 private:
  void putLine(const std::string& line);
  void movePending();
  void buildView();

  Game& game_;
  std::function<void(const std::string&)> previousCapture_;
  std::deque<std::string> pending_, shown_;
  bool autoScroll_ = true;
  std::optional<platform::Color> blockColor_;
  std::shared_ptr<platform::Group> view_;
  std::shared_ptr<platform::ScrollView> area_;
  std::shared_ptr<platform::Group> lines_;       // the scroll area's content
  std::shared_ptr<platform::Text> lastLine_;
  double linesHeight_ = 0;
  std::optional<platform::TimerHandle> refresh_;
};

}  // namespace dn7::game
