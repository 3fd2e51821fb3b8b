/*
 * Works out the price of each kind of payline ahead of time. The constructor builds one sample
 * spin per kind; decide() counts its payline, lets wilds stand in and picks the paying line and
 * multiplier. The constructor then stores the outcome for every pay column in priced_, which the
 * inline price() in the header only reads. A changed rule or pay table therefore takes effect when
 * a calculator is built, not while spins are priced.
 */
#include "slot/winnings_calculator.h"

#include <algorithm>
#include <array>

namespace dn7::slot {

namespace {

// One reel can count in several fields: a bar2 adds to bars and bar2s, a low wild to lowWilds and
// wilds.
struct PaylineCounts {
  int sevens = 0, extraSevens = 0, anySevens = 0;
  int cherries = 0;
  int lowWilds = 0, highWilds = 0, wilds = 0;
  int bars = 0, bar1s = 0, bar2s = 0, bar3s = 0;
};

// What each id adds to the counts, packed 4 bits a count so the three reels add up in one
// sum (no count exceeds 3). Index 0 is a blank; ids outside 1 to 14 count nothing.
enum Field { kSevens, kExtraSevens, kAnySevens, kCherries, kLowWilds, kHighWilds, kWilds, kBars,
             // An enumerator's value is the position of its 4-bit count. The three bar groups must
             // stay consecutive and in group order, because makeContributions() computes kBar1s +
             // group - 1: group 2 lands on kBar2s.
             kBar1s, kBar2s, kBar3s };

// The shifted 1 has to be 64 bits wide: kBar3s is field 10 and starts at bit 40.
constexpr std::uint64_t one(Field f) { return std::uint64_t{1} << (4 * f); }

constexpr std::array<std::uint64_t, symbols::kLastSymbol + 1> makeContributions() {
  std::array<std::uint64_t, symbols::kLastSymbol + 1> c{};
  for (SymbolId id = 1; id <= symbols::kLastSymbol; ++id) {
    switch (id) {
      case symbols::seven: c[id] = one(kSevens) | one(kAnySevens); break;
      case symbols::extraSeven: c[id] = one(kExtraSevens) | one(kAnySevens); break;
      case symbols::cherry: c[id] = one(kCherries); break;
      case symbols::lowWild: c[id] = one(kLowWilds) | one(kWilds); break;
      case symbols::highWild: c[id] = one(kHighWilds) | one(kWilds); break;
      default: {
        const int group = barGroupOf(id);
        if (group > 0) c[id] = one(kBars) | one(static_cast<Field>(kBar1s + group - 1));
      }
    }
  }
  return c;
}
inline constexpr auto kContributions = makeContributions();

PaylineCounts countPayline(const SpinResult& result) {
  std::uint64_t sum = 0;
  for (int r = 0; r < kReelCount; ++r) {
    // A displaced reel shows nothing on the line.
    const auto id = static_cast<std::uint32_t>(result.reels[r][kPaylineRow]);
    // As an unsigned number a negative id such as kEmpty becomes huge, so this one comparison
    // keeps ids on both sides of the table from indexing it.
    const std::uint32_t index = (id <= static_cast<std::uint32_t>(symbols::kLastSymbol) && !result.undisplacedReel[r]) ? id : 0;
    sum += kContributions[index];
  }
  // Seven, seven, low wild sums to 0x01010202, which unpacks to sevens 2, anySevens 2, lowWilds 1
  // and wilds 1.
  auto field = [sum](Field f) { return static_cast<int>((sum >> (4 * f)) & 0xf); };
  PaylineCounts n;
  n.sevens = field(kSevens);
  n.extraSevens = field(kExtraSevens);
  n.anySevens = field(kAnySevens);
  n.cherries = field(kCherries);
  n.lowWilds = field(kLowWilds);
  n.highWilds = field(kHighWilds);
  n.wilds = field(kWilds);
  n.bars = field(kBars);
  n.bar1s = field(kBar1s);
  n.bar2s = field(kBar2s);
  n.bar3s = field(kBar3s);
  return n;
}

// Wilds stand in for the family they can complete; only the first that applies.
void standInWilds(PaylineCounts& n) {
  // The three wild counts stay as they were counted, since decide() takes the multiplier from them
  // afterwards.
  if (n.wilds == 0) return;
  if (n.anySevens > 0) {
    n.anySevens += n.wilds;
    // Seven, extra seven and wild end as sevens 2, extraSevens 1, anySevens 3, which can only pay
    // as anySevens.
    if (n.sevens > 0)
      n.sevens += n.wilds;
    else
      n.extraSevens += n.wilds;
  } else if (n.bars > 0) {
    n.bars += n.wilds;
    // Bar1, bar2 and wild give bars 3 but bar1s 2, so anyBar pays; bar2, bar2 and wild give bar2s
    // 3, so barTwo pays.
    if (n.bar1s > 0)
      n.bar1s += n.wilds;
    else if (n.bar2s > 0)
      n.bar2s += n.wilds;
    else
      n.bar3s += n.wilds;
  } else if (n.cherries > 0 && n.cherries + n.wilds == 3) {
    // Wilds only complete a triple. Cherry, wild and blank stays at one cherry and pays
    // singleCherry, still multiplied by the wild.
    n.cherries = 3;
  }
}

}  // namespace

// Without a default case, a compiler that checks enum switches can report a PayLine added without
// a name; the final return covers values outside the enum.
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

// The decision of the pay table for one payline: which line pays and the multiplier.
// Credits come later, from the line's entry in the pay column.
WinningsCalculator::Decision WinningsCalculator::decide(const SpinResult& result) const {
  PaylineCounts n = countPayline(result);
  standInWilds(n);

  Decision d;
  // Without bigWilds in the pay table a high wild still stands in for other symbols but multiplies
  // by 1.
  const std::int64_t bigWildFactor = payTable_.bigWilds ? payTable_.bigWilds->multiplier : 1;
  for (int i = 0; i < n.lowWilds; ++i) d.multiplier *= payTable_.smallWilds.multiplier;
  for (int i = 0; i < n.highWilds; ++i) d.multiplier *= bigWildFactor;

  // The narrower line must be tested first: three sevens also have anySevens 3, and three bars of
  // one group also have bars 3. An optional line absent from the pay table is passed over and the
  // later tests still run, so three extra sevens can pay as anySevens.
  if (n.lowWilds == 2 && n.highWilds == 1 && payTable_.wildsJackpot)
    d.line = PayLine::wildsJackpot;
  else if (n.lowWilds == 3)
    d.line = PayLine::smallWilds;
  else if (n.extraSevens == 3 && payTable_.extraSevens)
    d.line = PayLine::extraSevens;
  else if (n.sevens == 3)
    d.line = PayLine::sevens;
  else if (n.anySevens == 3 && payTable_.anySevens)
    d.line = PayLine::anySevens;
  else if (n.bar1s == 3)
    d.line = PayLine::barOne;
  else if (n.bar2s == 3)
    d.line = PayLine::barTwo;
  else if (n.bar3s == 3)
    d.line = PayLine::barThree;
  else if (n.bars == 3)
    d.line = PayLine::anyBar;
  else if (n.cherries == 3)
    d.line = PayLine::tripleCherry;
  else if (n.cherries == 2)
    d.line = PayLine::doubleCherry;
  else if (n.cherries == 1)
    d.line = PayLine::singleCherry;

  // Three wilds (and the wild jackpot) are paid as listed, without the multiplier.
  d.multiplies = n.wilds < 3 && d.line != PayLine::wildsJackpot;
  return d;
}

namespace {

// A representative id of each kind of payline id (detail::kPaylineKindOf).
constexpr SymbolId kKindId[detail::kPaylineKindCount] = {
    0, symbols::seven, symbols::extraSeven, symbols::cherry, symbols::lowWild,
    symbols::highWild, symbols::bar1, symbols::bar2, symbols::bar3};

}  // namespace

WinningsCalculator::WinningsCalculator(const WinningCalculatorSettings& payTable)
    : payTable_(payTable), priced_(kPayColumns * kPaylineKinds) {
  // Credits (or the wheel) of each line by pay column; lines without an entry pay 0.
  std::array<std::array<BarPay, 3>, kPayLineCount> lineCredits{};
  auto credits = [](const PayColumns& p) {
    return std::array<BarPay, 3>{BarPay{.credits = p[0]}, BarPay{.credits = p[1]}, BarPay{.credits = p[2]}};
  };
  // The spelled-out reference return type matters: a plain auto return would hand back a copy, and
  // the assignments below would never reach lineCredits.
  auto entry = [&](PayLine line) -> std::array<BarPay, 3>& { return lineCredits[static_cast<int>(line)]; };
  if (payTable_.wildsJackpot) entry(PayLine::wildsJackpot) = credits(*payTable_.wildsJackpot);
  entry(PayLine::smallWilds) = credits(payTable_.smallWilds.pay);
  if (payTable_.extraSevens) entry(PayLine::extraSevens) = credits(*payTable_.extraSevens);
  entry(PayLine::sevens) = credits(payTable_.sevens);
  if (payTable_.anySevens) entry(PayLine::anySevens) = credits(*payTable_.anySevens);
  entry(PayLine::barOne) = payTable_.barOne;
  entry(PayLine::barTwo) = payTable_.barTwo;
  entry(PayLine::barThree) = payTable_.barThree;
  entry(PayLine::anyBar) = credits(payTable_.anyBar);
  entry(PayLine::tripleCherry) = credits(payTable_.tripleCherry);
  entry(PayLine::doubleCherry) = credits(payTable_.doubleCherry);
  entry(PayLine::singleCherry) = credits(payTable_.singleCherry);

  // Every kind of payline decided once, by the rules above, and priced in every column.
  for (int a = 0; a < kKinds; ++a)
    for (int b = 0; b < kKinds; ++b)
      for (int c = 0; c < kKinds; ++c) {
        // Only the payline row and the displaced flag are filled, as decide() and paylineKinds()
        // read nothing else. Each sample id maps back to its own kind, so the price lands in the
        // slot that a real spin of that kind looks up.
        SpinResult r;
        const int kinds[] = {a, b, c};
        for (int i = 0; i < kReelCount; ++i) {
          r.undisplacedReel[i] = kinds[i] == 0;
          r.reels[i][kPaylineRow] = kKindId[kinds[i]];
        }
        const Decision d = decide(r);
        for (int column = 0; column < kPayColumns; ++column) {
          // Seven, seven, low wild is kinds 1, 1, 4, so (1 * 9 + 1) * 9 + 4 = 94; in column 2 its
          // slot is 2 * 729 + 94 = 1552.
          PricedSpin& out = priced_[column * kPaylineKinds + paylineKinds(r)];
          out.line = d.line;
          Winnings& w = out.winnings;
          w.multiplier = d.multiplier;
          w.jackpot = d.line == PayLine::wildsJackpot;
          const BarPay& pay = lineCredits[static_cast<int>(d.line)][column];
          w.wheel = pay.wheel;
          // A wheel entry replaces the credits, so nothing is left to multiply, while w.multiplier
          // still reports the wilds.
          w.credits = pay.wheel ? 0 : pay.credits;
          if (w.credits > 0 && d.multiplies) w.credits *= w.multiplier;
        }
      }
}

}  // namespace dn7::slot
