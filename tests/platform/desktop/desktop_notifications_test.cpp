/*
 * Runs DesktopNotifications on a clock and presenter the tests control, so due times are checked
 * without waiting. A delay is added to the clock's time when schedule() is called, while poll() is
 * handed its time directly, so a test moves the two separately. Whatever poll() finds due goes to
 * the presenter and into delivered(), and a refusal also leaves a log line. The last test checks
 * hasSessionBus() against environment variables and a real socket file.
 */
#include "platform/desktop/desktop_notifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "temp_folder.h"

namespace dn7::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// A clock the test sets, a presenter that records (and can refuse), a log that records.
struct Harness {
  double now = 1000;
  bool presenterWorks = true;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<std::string> logged;

  // The callbacks capture this, so the Harness must stay in place and outlive the returned object.
  // Tests declare h before n, which makes n go first. Changes to now or presenterWorks after
  // make() still take effect.
  DesktopNotifications make() {
    return DesktopNotifications(
        "Diamond Nudge 7", [this] { return now; }, [this](const std::string& l) { logged.push_back(l); },
        [this](const std::string& title, const std::string& text, std::string& whyNot) {
          if (presenterWorks) shown.emplace_back(title, text);
          else whyNot = "service gone";
          return presenterWorks;
        });
  }
};

TEST(DesktopNotifications, ShowsEachNotificationOnceWhenItsTimeComes) {
  Harness h;
  auto n = h.make();
  // With the clock at 1000, a is due at 1010, b and c at 1005, and the negative delay gives 1000.
  auto a = n.schedule(10, "a");
  auto b = n.schedule(5, "b");
  auto c = n.schedule(5, "c");
  auto now = n.schedule(-3, "now");  // counts as 0
  // A set drops duplicates, so size 4 means all the ids differ.
  EXPECT_EQ(std::set<std::uint64_t>({a, b, c, now}).size(), 4u);

  struct Step {
    double at;
    std::vector<std::string> expected;
  };
  // The steps run in order on the same object, so each one depends on what earlier polls already
  // took. 1004.999 is just short of 1005, and 1010.5 shows that a poll after the due time 1010
  // still delivers.
  const std::vector<Step> steps = {
      {1000, {"now"}},
      {1004.999, {}},
      {1005, {"b", "c"}},  // same due time: in the order scheduled
      {1005, {}},          // never twice
      {1009.999, {}},
      {1010.5, {"a"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    h.shown.clear();
    n.poll(s.at);
    std::vector<std::string> texts;
    for (const auto& [title, text] : h.shown) {
      EXPECT_EQ(title, "Diamond Nudge 7");
      texts.push_back(text);
    }
    EXPECT_EQ(texts, s.expected);
  }
  std::vector<std::uint64_t> ids;
  for (const auto& d : n.delivered()) {
    EXPECT_TRUE(d.presented);
    ids.push_back(d.id);
  }
  // delivered() accumulates over all the polls in order of delivery, not of scheduling, so a comes
  // last although it was scheduled first.
  EXPECT_THAT(ids, ElementsAre(now, b, c, a));
  EXPECT_TRUE(h.logged.empty());
}

TEST(DesktopNotifications, DelayCountsFromTheClockAtSchedulingAndCancelAllDropsTheRest) {
  Harness h;
  auto n = h.make();
  h.now = 2000;
  // Due at 2100. Counted from the clock at construction (1000) it would be due at 1100, and the
  // poll at 2060 would show it too.
  n.schedule(100, "late");
  h.now = 2050;
  n.schedule(10, "early");
  n.poll(2060);
  ASSERT_THAT(h.shown, ElementsAre(Pair("Diamond Nudge 7", "early")));

  n.cancelAll();
  EXPECT_EQ(n.scheduledCount(), 0u);
  n.poll(1e9);
  EXPECT_EQ(h.shown.size(), 1u) << "cancelled notifications never show";

  // The clock still reads 2050, so this is due at 2051. cancelAll() keeps the delivered history,
  // which is why "early" and this one make two.
  auto after = n.schedule(1, "after cancel");
  n.poll(2061);
  ASSERT_EQ(n.delivered().size(), 2u);
  EXPECT_EQ(n.delivered().back().id, after);
  EXPECT_EQ(n.delivered().back().text, "after cancel");
}

TEST(DesktopNotifications, WhenNothingCanShowItTheNotificationIsRecordedAndLoggedOnce) {
  Harness h;
  h.presenterWorks = false;
  auto n = h.make();
  n.schedule(1, "Your bonus is ready, tap here to claim!");
  n.poll(1001);
  // A refused notification still enters delivered(), with presented false; the presenter's reason
  // reaches only the log.
  ASSERT_EQ(n.delivered().size(), 1u);
  EXPECT_FALSE(n.delivered()[0].presented);
  EXPECT_EQ(n.delivered()[0].text, "Your bonus is ready, tap here to claim!");
  ASSERT_EQ(h.logged.size(), 1u);
  EXPECT_THAT(h.logged[0], HasSubstr("Your bonus is ready, tap here to claim!"));
  EXPECT_THAT(h.logged[0], HasSubstr("service gone"));

  // Without a session bus the default set-up has no presenter at all.
  test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // Both variables are cleared because either one can lead to a bus. Their old values return at
  // the end of the test.
  test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", nullptr);
  std::vector<std::string> logged;
  double now = 0;
  DesktopNotifications plain("Diamond Nudge 7", [&] { return now; },
                             [&](const std::string& l) { logged.push_back(l); });
  plain.schedule(0, "hello");
  plain.poll(0);
  ASSERT_EQ(plain.delivered().size(), 1u);
  EXPECT_FALSE(plain.delivered()[0].presented);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("hello"));
}

TEST(DesktopNotifications, SessionBusIsFoundByAddressOrBySocket) {
  test::TempFolder withSocket, withoutSocket;
  // bind() alone creates the socket file. Nothing listens on it, so a check that tried to connect
  // would be refused; being a socket is enough.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (withSocket.path() / "bus").string();
  // strcpy checks no length, so this must stop the test first. The strict comparison leaves room
  // for the closing zero byte.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A plain file called "bus" is not a bus.
  std::ofstream(withoutSocket.path() / "bus") << "x";

  // A null address unsets the variable while "" sets it to empty, and the two are separate cases.
  // An empty runtimeDir means unset.
  struct Case {
    const char* name;
    const char* address;
    std::string runtimeDir;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"address", "unix:path=/run/user/1000/bus", "", true},
      {"empty address, no runtime dir", "", "", false},
      {"socket in runtime dir", nullptr, withSocket.path().string(), true},
      {"file in runtime dir", nullptr, withoutSocket.path().string(), false},
      {"neither", nullptr, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scoped to the loop body, so each case starts from the original environment.
    test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir.empty() ? nullptr : c.runtimeDir.c_str());
    EXPECT_EQ(desktop::hasSessionBus(), c.expected);
  }
  ::close(fd);
}

}  // namespace
}  // namespace dn7::platform
