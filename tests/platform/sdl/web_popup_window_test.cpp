// The web popup with its real web engine, over a real window under a virtual X server:
// local pages whose script follows their links, a loopback address nobody answers, and
// the page's picture as the engine drew it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/headless/headless_app.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::platform::sdl {
namespace {

// The test and the app share one thread: nothing moves until runUntil turns the loop, so a test
// starts a load through the runtime's service, then waits on a condition. The popup pointer is
// used beside the service to read what the window really shows.
class WebPopupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    DN7_SKIP_WITHOUT_DISPLAY();
    WindowOptions options;
    options.audio = false;
    options.resourceDir = folder.path();
    app = WindowApp::open(options, {});
    ASSERT_TRUE(app);
    popup = app->webPopup();
    ASSERT_TRUE(popup);
    // Game code reaches the popup through the runtime's services, so both pointers must name the
    // same object for checks on one to hold for the other.
    ASSERT_EQ(app->runtime().services().webPopup, static_cast<WebPopup*>(popup));
  }
  // The popup is closed while the app that handed it out still exists. It is null when SetUp ended
  // before fetching it, and TearDown still runs then.
  void TearDown() override {
    if (popup) popup->close();
    app.reset();
  }

  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before a test asks for it. The background colour is the one the snapshot check counts.
  void page(const std::string& name, const std::string& body) {
    std::ofstream(folder.path() + "/" + name) << "<html><body style=\"margin:0;background:#3366cc;color:#fff\">" << body
                                              << "</body></html>";
  }
  std::string url(const std::string& name) const { return "file://" + folder.path() + "/" + name; }

  // Runs the window's loop in real time until `done` or 20 s have passed.
  bool runUntil(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      // Raised around pumpEvents alone, so a callback that finds it false was called from frame
      // instead.
      pumping = true;
      app->pumpEvents();
      pumping = false;
      app->frame(app->elapsedMs());
      // Tested after a full turn, so even a condition that already holds costs one pump and one
      // frame.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  headless::TempFolder folder;
  std::unique_ptr<WindowApp> app;
  // Not owned: it comes from the app and is of no use after app.reset().
  DesktopWebPopup* popup = nullptr;
  bool pumping = false;  // the window is reading its events (and the helper's lines)
};

TEST_F(WebPopupWindow, EveryAddressThePageLoadsReachesTheHookAndTheCloseMarkerIsNotLoaded) {
  // The first page follows its link by itself; the second one follows its close link.
  const std::string follow = "<script>window.onload=function(){setTimeout(function(){"
                             "document.getElementById('go').click();},150);};</script>";
  page("support.html", "<h1>Support</h1><a id=\"go\" href=\"faq.html\">FAQ</a>" + follow);
  page("faq.html", "<h1>FAQ</h1><a id=\"go\" href=\"dn7support:close\">Close</a>" + follow);
  std::vector<std::string> asked, errors;
  bool askedWhilePumping = false;
  WebPopup& service = *app->runtime().services().webPopup;
  service.show(
      url("support.html"), {.x = 10, .y = 25, .width = 460, .height = 600},
      [&](const std::string& u) {
        asked.push_back(u);
        // Once true it stays true, so a single call made during the pump fails the check at the
        // end.
        askedWhilePumping = askedWhilePumping || pumping;
        // rfind from position 0 is a prefix test: "dn7support:close" gives 0 and so false, which
        // refuses the load, while a file address gives npos and is allowed.
        return u.rfind("dn7support:", 0) != 0;
      },
      [&](const WebPopupError& e) { errors.push_back(e.url + " " + e.message); });
  ASSERT_TRUE(service.isOpen());
  ASSERT_TRUE(runUntil([&] { return asked.size() >= 3; })) << "asked " << asked.size();
  EXPECT_EQ(asked, (std::vector<std::string>{url("support.html"), url("faq.html"), "dn7support:close"}));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_FALSE(askedWhilePumping) << "the game is asked in the runtime's loop, like every callback";
  EXPECT_TRUE(service.isOpen()) << "stopping a load does not close the popup: the game does";

  // The page stays on the last address allowed, where the window was asked to put it.
  ASSERT_TRUE(runUntil([&] { return popup->loadedUrl() == url("faq.html") && popup->windowRect(); }));
  // The same four numbers given to show, converted by the app from content units to screen units,
  // so the comparison holds whatever the window's place or scale.
  const ScreenRect wanted = app->screenRect(10, 25, 460, 600);
  EXPECT_EQ(popup->windowRect()->x, wanted.x);
  EXPECT_EQ(popup->windowRect()->y, wanted.y);
  EXPECT_EQ(popup->windowRect()->width, wanted.width);
  EXPECT_EQ(popup->windowRect()->height, wanted.height);

  const std::string shot = folder.path() + "/page.png";
  // Empty means no answer yet, which a plain bool could not tell from a failed snapshot.
  std::optional<bool> written;
  popup->snapshot(shot, [&](bool ok) { written = ok; });
  ASSERT_TRUE(runUntil([&] { return written.has_value(); }));
  ASSERT_TRUE(*written);
  pixels::Picture picture(shot);
  ASSERT_TRUE(picture.loaded());
  EXPECT_EQ(picture.width(), wanted.width);
  EXPECT_GT(picture.countNear({0x33, 0x66, 0xcc}, 0, 0, picture.width(), picture.height()),
            picture.width() * picture.height() / 2)
      << "the page's own background fills the popup";

  service.close();
  EXPECT_FALSE(service.isOpen());
}

// A loopback server whose "/support" redirects to "/page": a redirect is an address
// the page is about to load like any other.
class RedirectingServer {
 public:
  // The zeroed address leaves port 0, so the system picks a free one and getsockname reads it
  // back. The thread starts last, once the socket listens and both fields it could need are set.
  RedirectingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The join comes before close, so serve never polls a descriptor that is already closed. The 50
  // ms poll timeout bounds how long an idle server takes to notice the flag.
  ~RedirectingServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char buffer[4096];
      const ssize_t n = recv(c, buffer, sizeof buffer - 1, 0);
      const std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      std::string reply;
      // The space after the path makes the match exact: "GET /supporter" gets the 404, as does an
      // empty request from a failed recv.
      if (request.rfind("GET /support ", 0) == 0) {
        reply = "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else if (request.rfind("GET /page ", 0) == 0) {
        const std::string body = "<html><body style=\"background:#3366cc\">Support</body></html>";
        reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
      } else {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      }
      // With MSG_NOSIGNAL a browser that has hung up causes an error return instead of a SIGPIPE
      // that would end the test process.
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  // Written by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(WebPopupWindow, ARedirectIsAskedAboutToo) {
  RedirectingServer server;
  std::vector<std::string> asked;
  app->runtime().services().webPopup->show(server.url("/support"), {}, [&](const std::string& u) {
    asked.push_back(u);
    return true;
  }, nullptr);
  ASSERT_TRUE(runUntil([&] { return popup->loadedUrl() == server.url("/page"); }));
  // Exact equality also shows that each address is asked about once, the redirect's target after
  // its source.
  EXPECT_EQ(asked, (std::vector<std::string>{server.url("/support"), server.url("/page")}));
}

TEST_F(WebPopupWindow, ALoadThatFailsIsReportedWithItsAddress) {
  // A loopback port that was just free: nobody listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  const std::string address = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/support";

  std::vector<WebPopupError> errors;
  int asked = 0;
  // The comma expression counts the question and then answers true, since a refused load would
  // never get as far as failing to connect.
  app->runtime().services().webPopup->show(
      address, {}, [&](const std::string&) { return ++asked, true; },
      [&](const WebPopupError& e) { errors.push_back(e); });
  ASSERT_TRUE(runUntil([&] { return !errors.empty(); }));
  // The count stays at one: the failure does not put the same address to the hook again.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(errors[0].url, address);
  EXPECT_FALSE(errors[0].message.empty());
}

}  // namespace
}  // namespace dn7::platform::sdl
