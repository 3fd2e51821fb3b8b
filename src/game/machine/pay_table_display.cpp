/*
 * Lays out a heading, two columns of labels with amounts, and two rule lines, and prices sample
 * paylines to get the figures. initialize creates the texts and records the bet; setBet then
 * rewrites just the heading and the amounts, since the labels and rules do not depend on the bet.
 */
#include "game/machine/pay_table_display.h"

#include <utility>

#include "platform/runtime.h"
#include "slot/symbols.h"

namespace dn7::game {

namespace {
namespace sym = slot::symbols;

slot::SpinResult paylineOf(slot::SymbolId a, slot::SymbolId b, slot::SymbolId c, bool thirdBlank = false) {
  slot::SpinResult r;
  // Only the payline prices; the rows above and below are left empty.
  r.reels = {slot::Column{0, a, 0}, slot::Column{0, b, 0}, slot::Column{0, c, 0}};
  r.undisplacedReel = {false, false, thirdBlank};  // a displaced reel shows a blank
  return r;
}

// Splits 0xRRGGBB into channels from 0 to 1 with full opacity: 0xf6a21a gives 246, 162 and 26, so
// about 0.965, 0.635 and 0.102.
platform::Color rgb(int hex) {
  return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
          static_cast<float>(hex & 0xff) / 255.0f, 1};
}

// Two columns of four lines.
constexpr double kColumnLeft[2] = {30, 254};
constexpr double kColumnWidth = 196;
// Four rows run from 195 to 256.5 and the rules sit at 277 and 293, inside the panel that ends at
// 304.
constexpr double kHeadingY = 175, kFirstRowY = 195, kRowStep = 20.5, kFirstRuleY = 277, kRuleStep = 16;
}  // namespace

// The order fixes the places: the first four lines fill the left column. The mixed bars keep ANY 3
// BARS apart from the three-alike lines, and CHERRY x 2 blanks its third reel so the seven does
// not show.
std::vector<PayTableLine> payTableLines() {
  return {
      {"WILD WILD WILD", paylineOf(sym::lowWild, sym::lowWild, sym::lowWild)},
      {"7  7  7", paylineOf(sym::seven, sym::seven, sym::seven)},
      {"3 BAR x 3", paylineOf(sym::bar3, sym::bar3, sym::bar3)},
      {"2 BAR x 3", paylineOf(sym::bar2, sym::bar2, sym::bar2)},
      {"1 BAR x 3", paylineOf(sym::bar1, sym::bar1, sym::bar1)},
      {"ANY 3 BARS", paylineOf(sym::bar1, sym::bar2, sym::bar3)},
      {"CHERRY x 3", paylineOf(sym::cherry, sym::cherry, sym::cherry)},
      {"CHERRY x 2", paylineOf(sym::cherry, sym::cherry, sym::seven, true)},
  };
}

// The calculator reads the member context_, not the moved-from parameter, so context_ must stay
// declared before calculator_.
PayTableDisplay::PayTableDisplay(PayTableContext context)
    : context_(std::move(context)), calculator_(context_.payTable), lines_(payTableLines()) {}

std::string PayTableDisplay::amountText(const PayTableLine& line, std::int64_t bet) const {
  const slot::Winnings w = calculator_.getWinnings(line.payline, bet, context_.betAmounts);
  if (w.wheel) return "WHEEL";
  return std::to_string(w.credits);
}

std::string PayTableDisplay::headingText() const {
  return "PAYS ON THE MIDDLE LINE  -  BET " + std::to_string(bet_);
}

// The factor one wild puts on a win, as the calculator applies it.
std::string PayTableDisplay::wildRule() const {
  // Only the multiplier is read here, so a bet of 1 serves whatever bet is shown.
  const std::int64_t factor =
      calculator_.getWinnings(paylineOf(sym::lowWild, sym::seven, sym::bar1), 1, context_.betAmounts).multiplier;
  std::string effect = factor == 2   ? "DOUBLES THE WIN"
                       : factor == 3 ? "TRIPLES THE WIN"
                                     : "MULTIPLIES THE WIN BY " + std::to_string(factor);
  return "EACH WILD STANDS IN FOR A SEVEN, BAR OR CHERRY AND " + effect;
}

std::shared_ptr<platform::Group> PayTableDisplay::initialize(std::int64_t bet) {
  // group_ stays null here, which also makes a later setBet do nothing.
  if (!context_.runtime) return nullptr;
  platform::Runtime& rt = *context_.runtime;
  group_ = rt.display().newGroup(nullptr);
  group_->name = "payTable";
  const auto text = [&](const std::string& s, const std::string& font, double size, double x, double y,
                        double anchorX, platform::Paint fill) {
    platform::Display::TextOptions o;
    o.text = s;
    o.font = font;
    o.fontSize = size;
    auto t = rt.display().newText(group_.get(), o);
    if (!t) return t;
    t->anchorX = anchorX;
    t->anchorY = 0.5;
    t->x = x;
    t->y = y;
    t->fill = fill;
    return t;
  };
  const platform::Paint gold = platform::Paint::vertical(rgb(0xfff1b0), rgb(0xf6a21a));
  const platform::Paint white = platform::Paint::solid(rgb(0xffffff));
  const platform::Paint lavender = platform::Paint::solid(rgb(0xd8c8ff));

  // Must come before the heading, because headingText reads bet_.
  bet_ = bet;
  heading_ = text(headingText(), "ChunkFive Ex", 15, kLeft + kWidth / 2, kHeadingY, 0.5, gold);
  labels_.clear();
  amounts_.clear();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::size_t column = i / 4;
    const double x = kColumnLeft[column < 2 ? column : 1];
    const double y = kFirstRowY + static_cast<double>(i % 4) * kRowStep;
    labels_.push_back(text(lines_[i].label, "BebasNeue", 21, x, y, 0, white));
    // A text that could not be created is still stored as null, which keeps amounts_ in step with
    // lines_ for setBet.
    amounts_.push_back(text(amountText(lines_[i], bet), "BebasNeue", 21, x + kColumnWidth, y, 1, gold));
  }
  rules_ = {text(wildRule(), "BebasNeue", 16, kLeft + kWidth / 2, kFirstRuleY, 0.5, lavender),
            text("DIAMONDS NUDGE ONTO THE LINE THE WAY THEIR ARROWS POINT", "BebasNeue", 16, kLeft + kWidth / 2,
                 kFirstRuleY + kRuleStep, 0.5, lavender)};
  return group_;
}

void PayTableDisplay::setBet(std::int64_t bet) {
  // A bet given before initialize is not kept.
  if (bet == bet_ || !group_) return;
  bet_ = bet;
  if (heading_) heading_->setText(headingText());
  for (std::size_t i = 0; i < lines_.size() && i < amounts_.size(); ++i) {
    if (amounts_[i]) amounts_[i]->setText(amountText(lines_[i], bet));
  }
}

}  // namespace dn7::game
