// Window tests need a display: an X server (xvfb-run gives a virtual one) or a Wayland
// compositor. Without one SDL falls back to an offscreen window that cannot be resized
// and cannot hold the web popup, so pictures would fail for the wrong reason; each
// window test starts with DN7_SKIP_WITHOUT_DISPLAY() and skips with one line instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace dn7::test {

inline bool haveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace dn7::test

// In a test, its fixture's SetUp or SetUpTestSuite (functions that return nothing).
#define DN7_SKIP_WITHOUT_DISPLAY()                                                               \
  do {                                                                                           \
    if (!::dn7::test::haveDisplay())                                                             \
      GTEST_SKIP() << "needs a display: run under xvfb-run -a (no DISPLAY or WAYLAND_DISPLAY set)"; \
  } while (false)
