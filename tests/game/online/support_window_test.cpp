// The support page as the player meets it: the real server makes the page, the game
// opens it in the window's real web popup over the dimmed screen, and a click on the
// page's close link (a real pointer click on the popup's window) closes the overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/core/channels.h"
#include "game/online/network_calls.h"
#include "platform/sdl/desktop_web_popup.h"
#include "server/server_process.h"
#include "support/pixels.h"
#include "support/screen_window.h"

namespace dn7::game {

// A left click at a point of the screen, as the pointer gives it (pointer_click.cpp);
// false when the X server takes no test input.
bool clickScreen(int x, int y);

namespace {

// Runs the window's loop (events, the popup's helper, timers, frames) in real time
// until `done` or 20 s have passed.
bool runUntil(test::ScreenWindow& w, const std::function<bool()>& done) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    w.window->pumpEvents();
    w.frames(1);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SupportWindow, TheServersPageShowsInThePopupAndItsCloseLinkClosesTheOverlay) {
  DN7_SKIP_WITHOUT_DISPLAY();
  std::string error;
  auto server = testing::ServerProcess::start(testing::freshDatabase(), {}, &error);
  ASSERT_TRUE(server) << error;

  test::ScreenWindow w;
  w.adjustSettings = [&server](Settings& s) { s.gameServerBaseUrl = server->baseUrl(); };
  ASSERT_TRUE(w.open()) << "the window did not open";
  auto* popup = dynamic_cast<platform::sdl::DesktopWebPopup*>(w.runtime().services().webPopup);
  ASSERT_TRUE(popup) << "the window's own web popup";
  w.game->deviceTable["deviceID"] = "support-acct-1";
  NetworkCalls calls(*w.game);
  w.game->networkCalls = &calls;
  int completed = 0;
  session::set(w.runtime().scenes(), session::menuOnComplete, session::Operation([&completed] { ++completed; }));

  calls.showSupportOverlay();
  w.frames(2);
  ASSERT_TRUE(w.runtime().stage()->findByName("supportOverlay"));
  EXPECT_TRUE(session::isOn(w.runtime().scenes(), session::menuOverlay));
  w.capture("support_overlay.png");

  const std::string page = calls.supportPageUrl();
  ASSERT_TRUE(runUntil(w, [&] { return popup->loadedUrl() == page && popup->windowRect(); }))
      << "loaded \"" << popup->loadedUrl() << "\"";
  // Where the game asked for it: 10 units in, 25 from the top, 460 x 600.
  const platform::sdl::ScreenRect wanted = w.window->screenRect(10, 25, 460, 600);
  EXPECT_EQ(*popup->windowRect(), wanted);

  // The page as the engine drew it: the server's page with its green close button.
  const std::string shot = std::string(DN7_SCREENSHOT_DIR) + "/support_page.png";
  std::optional<bool> written;
  popup->snapshot(shot, [&](bool ok) { written = ok; });
  ASSERT_TRUE(runUntil(w, [&] { return written.has_value(); }));
  ASSERT_TRUE(*written);
  pixels::Picture picture(shot);
  ASSERT_TRUE(picture.loaded());
  const pixels::Rgb green{0x22, 0xaa, 0x77};
  long sumX = 0, sumY = 0, count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (pixels::near(picture.at(x, y), green, 12)) {
        sumX += x;
        sumY += y;
        ++count;
      }
  ASSERT_GT(count, 2000) << "the close button is on the page, in view";
  EXPECT_TRUE(session::isOn(w.runtime().scenes(), session::menuOverlay)) << "still open while the page shows";

  // The page's picture is at the popup's size, so its points are the popup window's.
  ASSERT_EQ(picture.width(), popup->windowRect()->width);
  ASSERT_TRUE(clickScreen(popup->windowRect()->x + static_cast<int>(sumX / count),
                          popup->windowRect()->y + static_cast<int>(sumY / count)));
  ASSERT_TRUE(runUntil(w, [&] { return !popup->isOpen(); })) << "the close link did not close the popup";
  EXPECT_FALSE(w.runtime().stage()->findByName("supportOverlay"));
  EXPECT_FALSE(session::isOn(w.runtime().scenes(), session::menuOverlay));
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(popup->loadedUrl(), page) << "the close address is never loaded";
  w.capture("support_closed.png");
}

}  // namespace
}  // namespace dn7::game
