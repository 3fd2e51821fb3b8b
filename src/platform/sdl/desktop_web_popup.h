// The web popup of the window backend: a real web engine shown in a window of its own
// over the game window, at the rectangle asked for. The engine runs in a small helper
// program (dn7-web-popup, built beside the game), started when a popup opens and ended
// when it closes, so GTK never shares the game's process. The helper holds every
// address the page is about to load and asks here; the question is put to the game's
// `beforeLoad` on the event thread (posted into the runtime), and the answer goes back.
// Load failures come back the same way to `onError`.
//
// Without the helper, without a display or when the helper dies, one line says so and
// the popup reports a load error (the game closes it); nothing crashes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace dn7::platform::sdl {

// A rectangle in screen points.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

class DesktopWebPopup : public WebPopup {
 public:
  using Log = std::function<void(const std::string& line)>;
  using Poster = std::function<void(std::function<void()>)>;
  // `helperPath` is the helper program; `log` defaults to standard error.
  explicit DesktopWebPopup(std::string helperPath, Log log = {});
  ~DesktopWebPopup() override;
  DesktopWebPopup(const DesktopWebPopup&) = delete;
  DesktopWebPopup& operator=(const DesktopWebPopup&) = delete;

  // The helper beside the running program.
  static std::string defaultHelperPath();

  // Runs the callbacks on the event thread (the runtime's post). Unset: they run
  // inside pump().
  void setPoster(Poster poster) { poster_ = std::move(poster); }
  // Where a content rectangle lies on the screen now (the window's position and
  // letterbox), and the window the popup stays above (an X11 window id, 0 for none).
  void setPlacement(std::function<ScreenRect(const WebPopupOptions&)> place, std::uint64_t parentWindow = 0);
  // The back key pressed in the popup's window (Escape there, or its close button).
  void setOnBackKey(std::function<void()> onBack) { onBack_ = std::move(onBack); }

  void show(const std::string& url, const WebPopupOptions& options, std::function<bool(const std::string&)> beforeLoad,
            std::function<void(const WebPopupError&)> onError) override;
  void close() override;
  bool isOpen() override { return open_; }

  // Called every frame by the window: reads what the helper said, follows the game
  // window when it moves, and reaps helpers that have ended. Never blocks.
  void pump();

  // Asks the helper for a PNG of the page as shown; `done` hears whether it was
  // written (false at once without a popup).
  void snapshot(const std::string& file, std::function<void(bool ok)> done);

  // The address the page last finished loading ("" before one did).
  const std::string& loadedUrl() const { return loaded_; }
  // Where the popup's window last said it lies on the screen (nothing before it did).
  const std::optional<ScreenRect>& windowRect() const { return windowRect_; }

 private:
  bool start();
  void stop(bool kill);
  void send(const std::string& line);
  void handleLine(const std::string& line);
  void deliver(std::function<void()> fn);
  void fail(const std::string& url, const std::string& message);
  ScreenRect placement() const;

  std::string helperPath_;
  Log log_;
  Poster poster_;
  std::function<ScreenRect(const WebPopupOptions&)> place_;
  std::uint64_t parentWindow_ = 0;
  std::function<void()> onBack_;

  bool open_ = false;
  std::int64_t popup_ = 0;  // the number of the popup shown; the helper tags what it says with it
  std::string url_;
  WebPopupOptions options_;
  ScreenRect placed_;
  std::function<bool(const std::string&)> beforeLoad_;
  std::function<void(const WebPopupError&)> onError_;
  std::string loaded_;
  std::optional<ScreenRect> windowRect_;

  pid_t pid_ = -1;
  int fd_ = -1;
  std::uint64_t run_ = 0;  // one per helper started: an answer meant for an earlier one is dropped
  std::string input_;
  std::vector<pid_t> ending_;  // helpers told to close, not reaped yet
  std::vector<std::pair<std::string, std::function<void(bool)>>> snapshots_;
};

}  // namespace dn7::platform::sdl
