// The pay table drawn on the cabinet: the amounts of every line at each bet as a spin
// really pays them, the heading naming the bet, the rules, a wheel line, and the order
// of its texts.
#include "game/machine/pay_table_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::headless::HeadlessApp;

std::vector<std::string> texts(const std::vector<std::shared_ptr<platform::Text>>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t ? t->text() : "<none>");
  return out;
}

class PayTableTest : public ::testing::Test {
 protected:
  explicit PayTableTest(slot::WinningCalculatorSettings payTable = {}) {
    PayTableContext c;
    c.runtime = &app.runtime();
    c.payTable = payTable;
    table = std::make_unique<PayTableDisplay>(c);
    group = table->initialize(1);
  }
  HeadlessApp app;
  std::unique_ptr<PayTableDisplay> table;
  std::shared_ptr<platform::Group> group;
};

// The shipped table at each bet: the three wilds jump to 9000 at bet 3, every other
// line pays the bet times its bet-1 amount.
TEST_F(PayTableTest, EachBetShowsWhatItsLinesPay) {
  EXPECT_EQ(texts(table->labels()),
            (std::vector<std::string>{"WILD WILD WILD", "7  7  7", "3 BAR x 3", "2 BAR x 3", "1 BAR x 3",
                                      "ANY 3 BARS", "CHERRY x 3", "CHERRY x 2"}));
  const struct {
    std::int64_t bet;
    std::vector<std::string> amounts;
  } cases[] = {
      {1, {"800", "80", "40", "25", "10", "5", "10", "5"}},
      {2, {"1600", "160", "80", "50", "20", "10", "20", "10"}},
      {3, {"9000", "240", "120", "75", "30", "15", "30", "15"}},
      {1, {"800", "80", "40", "25", "10", "5", "10", "5"}},  // and back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bet);
    table->setBet(c.bet);
    EXPECT_EQ(table->bet(), c.bet);
    EXPECT_EQ(texts(table->amounts()), c.amounts);
    EXPECT_EQ(table->heading()->text(), "PAYS ON THE MIDDLE LINE  -  BET " + std::to_string(c.bet));
  }
  EXPECT_EQ(texts(table->rules()),
            (std::vector<std::string>{"EACH WILD STANDS IN FOR A SEVEN, BAR OR CHERRY AND TRIPLES THE WIN",
                                      "DIAMONDS NUDGE ONTO THE LINE THE WAY THEIR ARROWS POINT"}));
}

// Two columns of four lines: labels aligned on their left edges, amounts right-aligned
// on the column's right edge, each on its label's line (the fit inside the panel is
// checked on the real fonts, in the window).
TEST_F(PayTableTest, TwoColumnsOfLabelsAndRightAlignedAmounts) {
  ASSERT_EQ(table->labels().size(), 8u);
  ASSERT_EQ(table->amounts().size(), 8u);
  table->setBet(3);  // amounts of one to four digits
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(table->labels()[i]->text());
    const std::size_t first = i < 4 ? 0 : 4;
    EXPECT_DOUBLE_EQ(table->labels()[i]->y, table->amounts()[i]->y);
    EXPECT_DOUBLE_EQ(table->labels()[i]->y, table->labels()[i % 4]->y);
    EXPECT_DOUBLE_EQ(table->labels()[i]->contentBounds().xMin, table->labels()[first]->contentBounds().xMin);
    EXPECT_DOUBLE_EQ(table->amounts()[i]->contentBounds().xMax, table->amounts()[first]->contentBounds().xMax);
  }
  EXPECT_LT(table->amounts()[0]->contentBounds().xMax, table->labels()[4]->contentBounds().xMin);
  EXPECT_GT(table->labels()[1]->y, table->labels()[0]->y);
  EXPECT_EQ(group->numChildren(), 19u);
}

// A table whose 3-bar line awards the wheel and whose wilds double shows both.
slot::WinningCalculatorSettings wheelTable() {
  slot::WinningCalculatorSettings s;
  s.barThree[1].wheel = true;
  s.smallWilds.multiplier = 2;
  return s;
}

class WheelPayTableTest : public PayTableTest {
 protected:
  WheelPayTableTest() : PayTableTest(wheelTable()) {}
};

TEST_F(WheelPayTableTest, AWheelLineAndAnotherWildFactorShowAsTheyPay) {
  EXPECT_EQ(table->amounts()[2]->text(), "40");
  table->setBet(2);
  EXPECT_EQ(table->amounts()[2]->text(), "WHEEL");
  EXPECT_EQ(table->rules()[0]->text(), "EACH WILD STANDS IN FOR A SEVEN, BAR OR CHERRY AND DOUBLES THE WIN");
}

}  // namespace
}  // namespace dn7::game
