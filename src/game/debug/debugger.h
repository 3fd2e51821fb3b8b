// `debugger`: the hidden debug panel. A strip that slides down from the top of the
// screen with buttons for test interstitials and videos, test ads, user deletion and
// the on-screen log, memory readouts, and the automatic player's switch. It handles
// the `debugger` channel: "show" builds the panel for a debug user (development
// simulator, or the debug user name) and removes it for anyone else; "hide" removes it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/core/game.h"
#include "game/debug/on_screen_print.h"
#include "platform/display.h"

namespace dn7::game {

class Debugger {
 public:
  static constexpr double kReadoutMs = 50;
  static constexpr double kSlideMs = 200;

  // Installs the channel handler; `log` is the on-screen log the panel opens.
  Debugger(Game& game, OnScreenPrint& log);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  bool isBuilt() const { return static_cast<bool>(panel_); }
  bool isOpen() const { return open_; }
  bool playerOn() const { return playerOn_; }
  // A debug user: the development simulator, or the stored user name is the debug name.
  bool isDebugUser() const;

 private:
  void build();
  void remove();
  void toggleOpen();
  void togglePlayer();
  void deleteUserAlert();
  void refreshReadouts();

  Game& game_;
  OnScreenPrint& log_;
  std::shared_ptr<platform::Group> panel_;
  std::shared_ptr<platform::Text> pullLabel_, playerLabel_, interLabel_, videoLabel_, testAdsLabel_;
  std::shared_ptr<platform::Text> textureMem_, systemMem_;
  std::shared_ptr<platform::DisplayObject> pullTab_;
  std::optional<platform::TimerHandle> readouts_;
  int readoutFirings_ = 0;
  bool open_ = false;
  bool playerOn_ = false;  // kept for the run, also when the panel is rebuilt
  double height_ = 0;
};

}  // namespace dn7::game
