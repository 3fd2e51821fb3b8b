/*
 * Checks which addresses may be handed to the desktop's opener program and how they reach it. The
 * address filter is first tested alone with a table, then through openUrl with a shell script as
 * the opener, which records its arguments in a file. Since the opener is a separate process, the
 * tests poll that file to see its calls. Refusals and failed starts are observed through the
 * return value and the log callback.
 */
#include "platform/desktop/desktop_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace dn7::platform {
namespace {

using ::testing::HasSubstr;

TEST(DesktopBrowser, OpensOnlyWebAndMailAddresses) {
  struct Case {
    std::string url;
    bool openable;
  };
  const std::vector<Case> cases = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/A?b=c#d", true},
      {"https://example.com/a b?q=$(id)&r=`id`;ls|x", true},  // one argument, no shell
      {"mailto:support@example.com?subject=Hi", true},
      {"", false},
      {"example.com", false},
      {"https:", false},
      {"https:/example.com", false},
      {"https:///path", false},
      {"http//example.com", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/x", false},
      {"-https://example.com", false},
      {"xdg-open://x", false},
      {"https://example.com/\nsecond line", false},
      {std::string("https://example.com/\0x", 21), false},
      {"https://example.com/\x1b[31m", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(desktop::isOpenableAddress(c.url), c.openable);
  }
}

// An opener that appends "<argument count>|<first argument>" to a file.
class FakeOpener {
 public:
  FakeOpener() {
    script_ = tmp_.path() / "fake-open";
    calls_ = tmp_.path() / "calls";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is started; Linux refuses to execute a file that is still open for writing. The
    // script appends, so calls from one test add up in order.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << calls_.string() << "'\n";
    ::chmod(script_.c_str(), 0755);
  }
  std::string path() const { return script_.string(); }
  const std::filesystem::path& folder() const { return tmp_.path(); }

  // Waits for `n` recorded calls (the limit only matters when a test fails).
  std::vector<std::string> waitForCalls(std::size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each round reads the file again from the start. Before the first call there is no file,
      // which simply gives no lines. At the deadline the lines found so far are returned, so a
      // failing test shows what did arrive.
      lines.clear();
      std::ifstream in(calls_);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

 private:
  test::TempFolder tmp_;
  std::filesystem::path script_, calls_;
};

TEST(DesktopBrowser, PassesTheAddressAsOneArgumentAndRefusesTheRestWithoutStartingAnything) {
  FakeOpener opener;
  std::vector<std::string> logged;
  DesktopBrowser browser([&](const std::string& l) { logged.push_back(l); }, opener.path());

  EXPECT_FALSE(browser.openUrl("file:///etc/passwd"));
  EXPECT_FALSE(browser.openUrl("javascript:alert(1)"));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(logged[0], HasSubstr("file:///etc/passwd"));

  const std::string tricky = "https://example.com/a b?q=$(touch " + (opener.folder() / "pwned").string() +
                             ")&r=`id`;ls";
  EXPECT_TRUE(browser.openUrl(tricky));
  EXPECT_EQ(opener.waitForCalls(1), std::vector<std::string>{"1|" + tricky})
      << "only the accepted address reached the opener, whole";
  EXPECT_FALSE(std::filesystem::exists(opener.folder() / "pwned"));

  EXPECT_TRUE(browser.openUrl("mailto:support@example.com"));
  auto calls = opener.waitForCalls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "1|mailto:support@example.com");
  // Still the two refusals from above: an address that is opened adds nothing to the log.
  EXPECT_EQ(logged.size(), 2u);
}

TEST(DesktopBrowser, MissingOpenerIsAFailureNotACrash) {
  std::vector<std::string> logged;
  DesktopBrowser browser([&](const std::string& l) { logged.push_back(l); }, "/nonexistent/dn7-opener");
  // The failed start must be known before openUrl returns, since both the result and the log line
  // are checked straight away.
  EXPECT_FALSE(browser.openUrl("https://example.com"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("/nonexistent/dn7-opener"));
}

}  // namespace
}  // namespace dn7::platform
