// Alerts drawn in the window itself, on top of everything: a dimmed screen, a box with
// the title, the message and a row of buttons. The game keeps running underneath (a
// system message box would stop the loop until answered). The answer is the 1-based
// button, or 0 when dismissed with the back key. Alerts shown while one is open wait
// their turn.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dn7::platform::sdl {

class WindowAlerts : public Alerts {
 public:
  // The runtime is attached after it is built (it needs this object among its services).
  void attach(Runtime& runtime);
  void detach();
  ~WindowAlerts() override;

  void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
            std::function<void(int buttonIndex)> onAnswer) override;

  bool isOpen() const { return overlay_ != nullptr; }
  // The name of button i's shape (1-based), for tests and tree dumps.
  static std::string buttonName(int index) { return "alertButton" + std::to_string(index); }

 private:
  struct Pending {
    std::string title, message;
    std::vector<std::string> buttons;
    std::function<void(int)> onAnswer;
  };
  void open(Pending alert);
  void answer(int index);

  Runtime* runtime_ = nullptr;
  std::deque<Pending> queue_;
  std::shared_ptr<Group> overlay_;
  std::function<void(int)> onAnswer_;
  ListenerId keyListener_ = 0;
  ListenerId frameListener_ = 0;
};

}  // namespace dn7::platform::sdl
