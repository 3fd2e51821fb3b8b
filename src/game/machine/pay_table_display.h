// The pay table on the cabinet, above the reels: what each winning line of the middle
// row pays at the current bet and the two rules of the wilds and the diamonds. Every
// amount is the winnings calculator's price of that line at the bet, so the table shows
// what a spin really pays; setBet redraws it when the bet changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "slot/machine_data.h"
#include "slot/spin_result.h"
#include "slot/winnings_calculator.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

// One line of the table: its label and a payline that wins it.
struct PayTableLine {
  std::string label;
  slot::SpinResult payline;
};

// The lines shown, best first: three wilds, sevens, 3-, 2- and 1-bars, any bars, three
// and two cherries (the single cherry pays nothing and is not shown).
std::vector<PayTableLine> payTableLines();

struct PayTableContext {
  platform::Runtime* runtime = nullptr;
  slot::WinningCalculatorSettings payTable{};
  std::vector<std::int64_t> betAmounts{1, 2, 3};  // the configuration's, for the pay column
};

class PayTableDisplay {
 public:
  // The panel the table fills (content units): the cabinet's inset below the strip of
  // the timed offers.
  static constexpr double kLeft = 12, kTop = 160, kWidth = 456, kHeight = 144;

  explicit PayTableDisplay(PayTableContext context);
  PayTableDisplay(const PayTableDisplay&) = delete;
  PayTableDisplay& operator=(const PayTableDisplay&) = delete;

  // Creates the texts showing the amounts at `bet`; returns their group (nothing
  // without a runtime).
  std::shared_ptr<platform::Group> initialize(std::int64_t bet);
  // Shows the amounts at `bet` (nothing changes when it is already shown).
  void setBet(std::int64_t bet);

  std::int64_t bet() const { return bet_; }
  // What a line pays at a bet, as the table shows it: the credits, or "WHEEL" for a
  // line that awards the wheel bonus.
  std::string amountText(const PayTableLine& line, std::int64_t bet) const;

  // The texts, for the machine scene's tests: the heading, then per line its label and
  // amount, then the two rules.
  const std::shared_ptr<platform::Text>& heading() const { return heading_; }
  const std::vector<std::shared_ptr<platform::Text>>& labels() const { return labels_; }
  const std::vector<std::shared_ptr<platform::Text>>& amounts() const { return amounts_; }
  const std::vector<std::shared_ptr<platform::Text>>& rules() const { return rules_; }

 private:
  std::string headingText() const;
  std::string wildRule() const;
  PayTableContext context_;
  slot::WinningsCalculator calculator_;
  std::vector<PayTableLine> lines_;
  std::int64_t bet_ = 0;
  std::shared_ptr<platform::Group> group_;
  std::shared_ptr<platform::Text> heading_;
  std::vector<std::shared_ptr<platform::Text>> labels_, amounts_, rules_;
};

}  // namespace dn7::game
