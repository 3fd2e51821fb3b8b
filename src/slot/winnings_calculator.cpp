#include "slot/winnings_calculator.h"

#include <algorithm>

namespace dn7::slot {

namespace {

struct PaylineCounts {
  int sevens = 0, extraSevens = 0, anySevens = 0;
  int cherries = 0;
  int lowWilds = 0, highWilds = 0, wilds = 0;
  int bars = 0, bar1s = 0, bar2s = 0, bar3s = 0;
};

PaylineCounts countPayline(const SpinResult& result) {
  PaylineCounts n;
  for (int r = 0; r < kReelCount; ++r) {
    if (result.undisplacedReel[r]) continue;  // a displaced reel shows nothing on the line
    const SymbolId id = result.reels[r][kPaylineRow];
    switch (id) {
      case symbols::seven:
        ++n.sevens, ++n.anySevens;
        break;
      case symbols::extraSeven:
        ++n.extraSevens, ++n.anySevens;
        break;
      case symbols::cherry:
        ++n.cherries;
        break;
      case symbols::lowWild:
        ++n.lowWilds, ++n.wilds;
        break;
      case symbols::highWild:
        ++n.highWilds, ++n.wilds;
        break;
      default:
        switch (barGroupOf(id)) {
          case 1:
            ++n.bar1s, ++n.bars;
            break;
          case 2:
            ++n.bar2s, ++n.bars;
            break;
          case 3:
            ++n.bar3s, ++n.bars;
            break;
          default:
            break;
        }
    }
  }
  return n;
}

// Wilds stand in for the family they can complete; only the first that applies.
void standInWilds(PaylineCounts& n) {
  if (n.wilds == 0) return;
  if (n.anySevens > 0) {
    n.anySevens += n.wilds;
    if (n.sevens > 0)
      n.sevens += n.wilds;
    else
      n.extraSevens += n.wilds;
  } else if (n.bars > 0) {
    n.bars += n.wilds;
    if (n.bar1s > 0)
      n.bar1s += n.wilds;
    else if (n.bar2s > 0)
      n.bar2s += n.wilds;
    else
      n.bar3s += n.wilds;
  } else if (n.cherries > 0 && n.cherries + n.wilds == 3) {
    n.cherries = 3;
  }
}

}  // namespace

const char* payLineName(PayLine line) {
  switch (line) {
    case PayLine::wildsJackpot: return "wildsJackpot";
    case PayLine::smallWilds: return "smallWilds";
    case PayLine::extraSevens: return "extraSevens";
    case PayLine::sevens: return "sevens";
    case PayLine::anySevens: return "anySevens";
    case PayLine::barOne: return "barOne";
    case PayLine::barTwo: return "barTwo";
    case PayLine::barThree: return "barThree";
    case PayLine::anyBar: return "anyBar";
    case PayLine::tripleCherry: return "tripleCherry";
    case PayLine::doubleCherry: return "doubleCherry";
    case PayLine::singleCherry: return "singleCherry";
    case PayLine::none: return "none";
  }
  return "none";
}

int WinningsCalculator::payColumn(std::int64_t bet, std::size_t betAmountCount) {
  std::int64_t column = bet;
  if (column >= 1000) column /= 1000;
  if (betAmountCount == 2) column += 1;
  return static_cast<int>(std::clamp<std::int64_t>(column, 1, 3)) - 1;
}

PricedSpin WinningsCalculator::price(const SpinResult& result, std::int64_t bet,
                                     std::span<const std::int64_t> betAmounts) const {
  const int c = payColumn(bet, betAmounts.size());
  PaylineCounts n = countPayline(result);
  standInWilds(n);

  PricedSpin out;
  Winnings& w = out.winnings;
  const std::int64_t bigWildFactor = payTable_.bigWilds ? payTable_.bigWilds->multiplier : 1;
  for (int i = 0; i < n.lowWilds; ++i) w.multiplier *= payTable_.smallWilds.multiplier;
  for (int i = 0; i < n.highWilds; ++i) w.multiplier *= bigWildFactor;

  auto decide = [&](PayLine line, std::int64_t credits) {
    out.line = line;
    w.credits = credits;
  };
  auto decideBar = [&](PayLine line, const BarPay& pay) {
    out.line = line;
    if (pay.wheel)
      w.wheel = true;
    else
      w.credits = pay.credits;
  };

  if (n.lowWilds == 2 && n.highWilds == 1 && payTable_.wildsJackpot) {
    decide(PayLine::wildsJackpot, (*payTable_.wildsJackpot)[c]);
    w.jackpot = true;
  } else if (n.lowWilds == 3) {
    decide(PayLine::smallWilds, payTable_.smallWilds.pay[c]);
  } else if (n.extraSevens == 3 && payTable_.extraSevens) {
    decide(PayLine::extraSevens, (*payTable_.extraSevens)[c]);
  } else if (n.sevens == 3) {
    decide(PayLine::sevens, payTable_.sevens[c]);
  } else if (n.anySevens == 3 && payTable_.anySevens) {
    decide(PayLine::anySevens, (*payTable_.anySevens)[c]);
  } else if (n.bar1s == 3) {
    decideBar(PayLine::barOne, payTable_.barOne[c]);
  } else if (n.bar2s == 3) {
    decideBar(PayLine::barTwo, payTable_.barTwo[c]);
  } else if (n.bar3s == 3) {
    decideBar(PayLine::barThree, payTable_.barThree[c]);
  } else if (n.bars == 3) {
    decide(PayLine::anyBar, payTable_.anyBar[c]);
  } else if (n.cherries == 3) {
    decide(PayLine::tripleCherry, payTable_.tripleCherry[c]);
  } else if (n.cherries == 2) {
    decide(PayLine::doubleCherry, payTable_.doubleCherry[c]);
  } else if (n.cherries == 1) {
    decide(PayLine::singleCherry, payTable_.singleCherry[c]);
  }

  // Three wilds (and the wild jackpot) are paid as listed, without the multiplier.
  if (w.credits > 0 && n.wilds < 3 && !w.jackpot) w.credits *= w.multiplier;
  return out;
}

}  // namespace dn7::slot
