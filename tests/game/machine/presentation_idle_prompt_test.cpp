// The call to play: shown at creation and whenever the machine waits, hidden during
// play, in the middle of the strip above the pay table.
#include "game/machine/idle_prompt.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

TEST(IdlePrompt, ShownUntilHiddenAndBackOnShow) {
  platform::headless::HeadlessApp app;
  IdlePrompt prompt(app.runtime());
  EXPECT_FALSE(prompt.isShown()) << "nothing before it is built";
  prompt.hide();  // before initialize: nothing happens
  auto group = prompt.initialize();
  ASSERT_TRUE(prompt.text());
  EXPECT_EQ(prompt.text()->text(), "PRESS SPIN TO PLAY!");
  EXPECT_TRUE(prompt.isShown());
  for (bool shown : {false, false, true, true, false}) {
    if (shown) prompt.show();
    else prompt.hide();
    EXPECT_EQ(prompt.isShown(), shown);
    EXPECT_EQ(group->isVisible, shown);
  }
  // Centred in the strip above the pay table (its fit between the countdown box and
  // the badge is checked on the real font, in the window).
  const platform::Bounds b = prompt.text()->contentBounds();
  EXPECT_NEAR((b.xMin + b.xMax) / 2, 240, 1e-9);
  EXPECT_NEAR((b.yMin + b.yMax) / 2, 130, 1e-9);
}

}  // namespace
}  // namespace dn7::game
