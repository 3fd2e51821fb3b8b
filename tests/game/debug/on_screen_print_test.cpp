/*
 * Follows a line through the on-screen log: it comes in by game.print or newStatement, is stamped
 * and kept in a bounded list, and reaches the view when that opens or at its next timed refresh.
 * The tests read the stored statements and the text objects in the view separately, so a line that
 * is kept but not drawn, or drawn twice, is noticed. Lines sent through game.print are captured in
 * debug mode, which SetUp switches on.
 */
#include "game/debug/on_screen_print.h"

#include <gtest/gtest.h>

#include "debug_fixture.h"

namespace dn7::game {
namespace {

class OnScreenPrintTest : public test::DebugFixture {
 protected:
  void SetUp() override { game.isDebug = true; }
  // Reads the texts from the display tree in child order and skips children of other kinds. With
  // no view open it returns an empty list, so a missing view shows up as a wrong count rather than
  // a crash.
  std::vector<std::string> lineTexts() {
    std::vector<std::string> out;
    if (auto lines = std::dynamic_pointer_cast<platform::Group>(app.findByName("logLines")))
      for (const auto& child : lines->children())
        if (auto t = std::dynamic_pointer_cast<platform::Text>(child)) out.push_back(t->text());
    return out;
  }
};

TEST_F(OnScreenPrintTest, PrintedLinesAreStampedAndTabsBecomeSpaces) {
  // Compares lengths, since the hour shown for time 0 depends on the time zone.
  EXPECT_EQ(OnScreenPrint::stamped(0, "x").size(), std::string("hh:mm:ss : x").size());
  game.print("a\tb");
  // The empty print adds no line, which is why three calls leave two statements. The missing value
  // in the next call becomes a gap of four spaces, the same as a tab.
  game.print("");
  game.print("a", std::nullopt, "b");
  ASSERT_EQ(log.getPrintStatements().size(), 2u);
  const std::string& line = log.getPrintStatements()[0];
  // The stamp hh:mm:ss takes eight characters, so the text from position 8 on does not depend on
  // the clock.
  EXPECT_EQ(line.substr(8), " : a    b");
  EXPECT_EQ(log.getPrintStatements()[1].substr(8), " : a    b");
  const int hour = std::stoi(line.substr(0, 2));
  EXPECT_GE(hour, 1);
  EXPECT_LE(hour, 12);
}

TEST_F(OnScreenPrintTest, OutsideDebugModeNothingIsCaptured) {
  game.isDebug = false;
  game.print("quiet");
  EXPECT_TRUE(log.getPrintStatements().empty());
}

TEST_F(OnScreenPrintTest, KeepsTheNewestTwoThousandLines) {
  for (int i = 0; i < 2001; ++i) log.newStatement("line " + std::to_string(i));
  ASSERT_EQ(log.getPrintStatements().size(), 2000u);
  EXPECT_TRUE(log.getPrintStatements().front().ends_with(" : line 1"));
  EXPECT_TRUE(log.getPrintStatements().back().ends_with(" : line 2000"));
}

TEST_F(OnScreenPrintTest, ViewShowsEveryLineOnceInOrderAndClearLeavesOneEmptyLine) {
  for (const char* t : {"one", "two", "three"}) log.newStatement(t);
  log.showOnScreen();
  // Opening and closing once before the last two lines arrive tests that a second opening does not
  // draw the first three again.
  log.hide();
  EXPECT_EQ(adIntents, (std::vector<std::string>{"hide:banner", "show:banner"}));
  for (const char* t : {"four", "five"}) log.newStatement(t);
  log.showOnScreen();
  const auto shown = lineTexts();
  ASSERT_EQ(shown.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(shown[i].ends_with(std::vector<std::string>{"one", "two", "three", "four", "five"}[i])) << shown[i];
  // New lines reach the open view at its next refresh.
  log.newStatement("six");
  EXPECT_EQ(lineTexts().size(), 5u);
  app.advance(500);
  EXPECT_EQ(lineTexts().size(), 6u);
  tapObject("logClear");
  EXPECT_EQ(lineTexts(), std::vector<std::string>{""});
  EXPECT_TRUE(log.getPrintStatements().empty());
  EXPECT_TRUE(log.shownStatements().empty());
  tapObject("logClose");
  EXPECT_FALSE(log.isOpen());
}

TEST_F(OnScreenPrintTest, TheAreaScrollsToItsEndWhileAutoScrollIsOn) {
  for (int i = 0; i < 80; ++i) log.newStatement("line " + std::to_string(i));
  log.showOnScreen();
  auto area = std::dynamic_pointer_cast<platform::ScrollView>(app.findByName("logArea"));
  ASSERT_TRUE(area);
  auto lines = area->content();
  const platform::Ref last = lines->children().back();
  EXPECT_NEAR(area->scrollHeight(), last->y + last->height() + 32, 1e-9);
  app.advance(300);
  EXPECT_NEAR(area->contentY(), area->minContentY(), 1e-9);
  // The content must be taller than the area. Otherwise both positions above could be 0 and the
  // scroll check would pass without any scrolling.
  EXPECT_LT(area->minContentY(), 0);
  // Off: new lines no longer move the area.
  tapObject("logAutoScroll");
  EXPECT_FALSE(log.autoScroll());
  area->scrollToPosition(0);
  log.newStatement("more");
  // Long enough to take in the refresh that draws the new line, which would pull the area away
  // from 0 if automatic scrolling were still on.
  app.advance(800);
  EXPECT_EQ(area->contentY(), 0);
}

TEST_F(OnScreenPrintTest, AdListenerBlocksTakeTheProvidersColour) {
  const std::string dashes(50, '-');
  const std::vector<std::string> block = {" ", dashes, "-- applovin START AD LISTENER", dashes, "table {",
                                          "}", dashes, "-- applovin END AD LISTENER", dashes, " "};
  // An ordinary line ahead of the block shows that the colour does not spread further back than
  // the dashed line above START.
  log.newStatement("before");
  for (const auto& l : block) log.newStatement(l);
  log.showOnScreen();
  auto lines = std::dynamic_pointer_cast<platform::Group>(app.findByName("logLines"));
  ASSERT_TRUE(lines);
  std::vector<bool> yellow;
  for (const auto& child : lines->children()) {
    auto t = std::dynamic_pointer_cast<platform::Text>(child);
    // Full red and green with little blue is the yellow sought. The green of ordinary lines fails
    // the test on red.
    yellow.push_back(t->fill.color.r == 1 && t->fill.color.g == 1 && t->fill.color.b < 0.5f);
  }
  // before, " ", the dashed line above START, the block up to END, then green again.
  EXPECT_EQ(yellow, (std::vector<bool>{false, false, true, true, true, true, true, true, true, false, false}));
  // The provider's name is found anywhere in the line and in either case, so both texts get the
  // same red value.
  EXPECT_EQ(OnScreenPrint::lineColor("sent to countly").r, OnScreenPrint::lineColor("Countly").r);
  EXPECT_NE(OnScreenPrint::lineColor("admob").g, OnScreenPrint::lineColor("vungle").g);
}

}  // namespace
}  // namespace dn7::game
