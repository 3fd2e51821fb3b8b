// Named app-wide events: one handler per name, synchronous, returning its result.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/dispatcher.h"

namespace dn7::platform {
namespace {

TEST(EventDispatcher, SendReturnsTheHandlersResult) {
  EventDispatcher d;
  // any_cast needs the exact type that was sent: 21 travels as an int, and another type would
  // throw.
  d.setHandler("adListener", [](const std::any& e) { return std::any(std::any_cast<int>(e) * 2); });
  EXPECT_TRUE(d.hasHandler("adListener"));
  EXPECT_EQ(std::any_cast<int>(d.send("adListener", 21)), 42);
}

TEST(EventDispatcher, SendWithoutHandlerDoesNothingAndReturnsNothing) {
  EventDispatcher d;
  // An empty std::any stands for "no handler", both for a name never set and, below, for one
  // removed.
  EXPECT_FALSE(d.send("machineListener", 1).has_value());
  d.setHandler("machineListener", [](const std::any&) { return std::any(1); });
  d.removeHandler("machineListener");
  EXPECT_FALSE(d.hasHandler("machineListener"));
  EXPECT_FALSE(d.send("machineListener", 1).has_value());
}

TEST(EventDispatcher, NestedSendsCompleteBeforeTheOuterReturns) {
  EventDispatcher d;
  std::vector<std::string> log;
  d.setHandler("outer", [&](const std::any&) {
    log.push_back("outer begins");
    // "inner" is registered only after this handler, which works because the name is looked up
    // when send() runs. Its 10 comes back here before "outer ends" is logged, and 10 + 1 gives the
    // 11 expected below.
    const int inner = std::any_cast<int>(d.send("inner", std::any()));
    log.push_back("outer ends");
    return std::any(inner + 1);
  });
  d.setHandler("inner", [&](const std::any&) {
    log.push_back("inner");
    return std::any(10);
  });
  EXPECT_EQ(std::any_cast<int>(d.send("outer", std::any())), 11);
  EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST(EventDispatcher, HandlerMayReplaceItselfWhileRunning) {
  EventDispatcher d;
  int first = 0, second = 0;
  d.setHandler("x", [&](const std::any&) {
    ++first;
    // This replaces the handler whose body is still running. The first call must still finish and
    // return its own result; the replacement takes effect from the next send, so each counter ends
    // at 1.
    d.setHandler("x", [&](const std::any&) {
      ++second;
      return std::any();
    });
    return std::any(std::string("still here"));
  });
  EXPECT_EQ(std::any_cast<std::string>(d.send("x", 0)), "still here");
  d.send("x", 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace dn7::platform
