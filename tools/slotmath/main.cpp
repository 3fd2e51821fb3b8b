// slotmath: the par sheet of the shipped machine.
//
//   slotmath                 exact figures, by walking every draw of the generator
//   slotmath --simulate N    the same figures from N spins of the real generator, with the
//                            99 % interval of the RTP and whether it holds the exact value
//   slotmath --json          machine-readable output (either mode)
//   slotmath --paylines      also list every payline after the nudges
//   slotmath --seed S        seed of the simulation (default 1)
//   slotmath --bets 1,2,3    the bet amounts of the configuration

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "par_sheet.h"

namespace {

using namespace dn7;
using slotmath::BetFigures;
using slotmath::ParSheet;

// Without --simulate, `simulate` stays empty and that alone selects the exact mode; `seed` is then
// accepted but has no effect. `rules` keeps its default bet amounts unless --bets replaces them.
struct Options {
  bool json = false;
  bool allPaylines = false;
  std::optional<std::uint64_t> simulate;
  std::uint64_t seed = 1;
  slotmath::PayoutRules rules;
};

// How to read the figures: the machine is not a casino's.
constexpr const char* kReading =
    "RTP is credits won per credit bet; far above 100 % by design: play money, with forced wins.";

// Accepts the text only if the whole of it is one number: "12" passes, while "", "12x", "+5" and a
// value too large for T fail. "12x" still leaves 12 in `out`, so callers must not use `out` after
// a false result.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads the arguments from left to right, so a repeated option overrides the earlier one. On the
// first bad argument the reason goes to stderr and the empty result makes main exit with status 2.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Steps `i` on to the operand, so the loop does not read it again as an option. The next
    // argument is taken whatever it looks like: in "--simulate --json" the word "--json" becomes
    // the operand and then fails as a number.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--json") {
      o.json = true;
    } else if (arg == "--paylines") {
      o.allPaylines = true;
    } else if (arg == "--simulate") {
      std::uint64_t n = 0;
      const auto v = value();
      if (!v || !parseNumber(*v, n) || n < 2) {
        std::cerr << "slotmath: --simulate needs a number of spins of at least 2\n";
        return std::nullopt;
      }
      o.simulate = n;
    } else if (arg == "--seed") {
      const auto v = value();
      if (!v || !parseNumber(*v, o.seed)) {
        std::cerr << "slotmath: --seed needs a whole number\n";
        return std::nullopt;
      }
    } else if (arg == "--bets") {
      const auto v = value();
      std::vector<std::int64_t> bets;
      // A missing operand is treated as an empty list, so it ends in the same error message as a
      // malformed one.
      std::string_view rest = v ? *v : std::string_view{};
      while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::int64_t bet = 0;
        // Without a comma, `comma` is npos and substr takes all that is left. One bad piece
        // rejects the whole list: "1,,2" reads 1, meets an empty piece, clears `bets` and reports
        // the error.
        if (!parseNumber(rest.substr(0, comma), bet) || bet <= 0) {
          bets.clear();
          break;
        }
        bets.push_back(bet);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      }
      if (bets.empty()) {
        std::cerr << "slotmath: --bets needs positive whole numbers separated by commas\n";
        return std::nullopt;
      }
      // Replaces the default amounts as a whole and keeps the order given. That order sets the
      // table's columns, and the first amount decides how printTable groups the wins.
      o.rules.betAmounts = bets;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << "usage: slotmath [--json] [--simulate N] [--seed S] [--paylines] [--bets 1,2,3]\n"
                << "  The par sheet of the shipped machine: exact, or from N simulated spins.\n"
                << "  " << kReading << "\n";
      // Ends the process at once with status 0, so arguments after --help are not looked at.
      std::exit(0);
    } else {
      std::cerr << "slotmath: unknown option " << arg << " (try --help)\n";
      return std::nullopt;
    }
  }
  return o;
}

// `exact` is null when the sheet is itself the exact one. The comparison fields need both an
// interval in `f` and a non-null `exact`.
nlohmann::json betJson(const BetFigures& f, const BetFigures* exact) {
  nlohmann::json j;
  j["rtp"] = f.rtp;
  j["rtp_double_credits"] = 2 * f.rtp;
  j["hit_frequency"] = f.hitFrequency;
  j["stddev"] = f.stddev;
  j["p_wheel"] = f.pWheel;
  nlohmann::json lines = nlohmann::json::object();
  for (int l = 0; l < slot::kPayLineCount; ++l)
    lines[slot::payLineName(static_cast<slot::PayLine>(l))] = {{"p", f.lines[l].p},
                                                              {"rtp", f.lines[l].rtp}};
  j["lines"] = lines;
  nlohmann::json tiers = nlohmann::json::object();
  for (int t = 0; t < slotmath::kTierCount; ++t)
    tiers[slotmath::tierName(static_cast<slotmath::Tier>(t))] = {
        {"p", f.tiers[t].p}, {"p_double_credits", f.tiers[t].pDoubleCredits}};
  j["tiers"] = tiers;
  if (f.rtpInterval) {
    j["rtp_ci99"] = {(*f.rtpInterval)[0], (*f.rtpInterval)[1]};
    if (exact) {
      j["exact_rtp"] = exact->rtp;
      // Both ends count as inside the interval, the same test that printTable uses for its yes/NO
      // row.
      j["ci_contains_exact"] = exact->rtp >= (*f.rtpInterval)[0] && exact->rtp <= (*f.rtpInterval)[1];
    }
  }
  return j;
}

// `exact`, when given, must come from the same bet amounts in the same order, because its bets are
// paired with the sheet's by index.
nlohmann::json sheetJson(const ParSheet& sheet, const ParSheet* exact) {
  nlohmann::json j;
  // An absent forced chance is written as null, so this key is present in both modes; the two
  // optional fields below are left out instead.
  j["p_forced"] = sheet.pForced ? nlohmann::json(*sheet.pForced) : nlohmann::json(nullptr);
  j["p_three_low_wilds"] = sheet.pThreeLowWilds;
  if (sheet.pThreeLowWildsForced) j["p_three_low_wilds_forced"] = *sheet.pThreeLowWildsForced;
  if (sheet.spins) j["spins"] = sheet.spins;
  // Keys are the bet amounts as text, and the library sorts object keys as strings, so "10" comes
  // before "2". An amount listed twice ends up as one entry.
  nlohmann::json bets = nlohmann::json::object();
  for (std::size_t b = 0; b < sheet.bets.size(); ++b)
    bets[std::to_string(sheet.bets[b].bet)] =
        betJson(sheet.bets[b], exact ? &exact->bets[b] : nullptr);
  j["bets"] = bets;
  nlohmann::json paylines = nlohmann::json::object();
  // Paylines with no chance are skipped, so a reader should take a missing name as zero.
  for (int i = 0; i < slotmath::kPaylines; ++i)
    if (sheet.paylines[i] > 0) paylines[slotmath::paylineName(i)] = sheet.paylines[i];
  j["paylines"] = paylines;
  return j;
}

// Takes a fraction, not a percentage: pct(0.25, 1) gives "25.0 %". The private stream keeps the
// fixed format and precision from leaking into the caller's output.
std::string pct(double p, int digits = 4) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(digits) << 100 * p << " %";
  return out.str();
}

std::string num(double v, int digits = 4) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(digits) << v;
  return out.str();
}

// The width is a minimum and applies to the next item only, so it is set again for each cell. A
// longer cell is not cut but pushes the rest of its row to the right.
void row(std::ostream& out, const std::string& label, const std::vector<std::string>& cells) {
  out << "  " << std::left << std::setw(32) << label;
  for (const auto& c : cells) out << std::right << std::setw(24) << c;
  out << "\n";
}

// In exact mode the caller passes one sheet as both `sheet` and `exact`. `simulated` may be true
// only if every bet carries an interval, since the interval rows dereference it without a check.
void printTable(std::ostream& out, const ParSheet& sheet, const ParSheet& exact,
                bool simulated, bool allPaylines, const slot::MachineData& machine,
                const slotmath::PayoutRules& rules) {
  if (simulated)
    out << "Par sheet, simulated: " << sheet.spins << " spins of the real generator\n\n";
  else
    out << "Par sheet, exact: every draw of the result generator enumerated\n\n";
  out << "  " << kReading << "\n\n";

  if (sheet.pForced) row(out, "forced result", {pct(*sheet.pForced)});
  row(out, "three low wilds on payline", {pct(sheet.pThreeLowWilds)});
  if (sheet.pThreeLowWildsForced) row(out, "  of which forced", {pct(*sheet.pThreeLowWildsForced)});
  out << "\n";

  std::vector<std::string> header;
  for (const auto& b : sheet.bets) header.push_back("bet " + std::to_string(b.bet));
  row(out, "", header);
  // Builds one cell per bet by calling `cell` with the bet's index, which keeps every row aligned
  // with the header's columns.
  auto each = [&](auto cell) {
    std::vector<std::string> cells;
    for (std::size_t b = 0; b < sheet.bets.size(); ++b) cells.push_back(cell(b));
    return cells;
  };
  row(out, "RTP (per credit bet)", each([&](std::size_t b) { return pct(sheet.bets[b].rtp, 3); }));
  row(out, "RTP with double credits", each([&](std::size_t b) { return pct(2 * sheet.bets[b].rtp, 3); }));
  row(out, "std dev per spin (credits/bet)", each([&](std::size_t b) { return num(sheet.bets[b].stddev); }));
  row(out, "hit frequency", each([&](std::size_t b) { return pct(sheet.bets[b].hitFrequency); }));
  if (simulated) {
    row(out, "RTP 99 % interval low", each([&](std::size_t b) { return pct((*sheet.bets[b].rtpInterval)[0], 3); }));
    row(out, "RTP 99 % interval high", each([&](std::size_t b) { return pct((*sheet.bets[b].rtpInterval)[1], 3); }));
    row(out, "exact RTP", each([&](std::size_t b) { return pct(exact.bets[b].rtp, 3); }));
    row(out, "interval holds exact RTP", each([&](std::size_t b) {
          const auto& ci = *sheet.bets[b].rtpInterval;
          return std::string(exact.bets[b].rtp >= ci[0] && exact.bets[b].rtp <= ci[1] ? "yes" : "NO");
        }));
  }

  out << "\n  Pay lines (chance; share of the RTP in percentage points)\n";
  for (int l = 0; l < slot::kPayLineCount; ++l) {
    const auto line = static_cast<slot::PayLine>(l);
    // A line is reported as "never" only if its chance is zero at every bet. In a simulation that
    // means it did not turn up in these spins.
    const bool used = std::any_of(sheet.bets.begin(), sheet.bets.end(),
                                  [&](const BetFigures& f) { return f.lines[l].p > 0; });
    if (!used) {
      row(out, std::string("  ") + slot::payLineName(line), {"never"});
      continue;
    }
    // A line with chance 0.05 that returns 0.25 credits per credit bet shows as "5.0000 %; 25.00".
    row(out, std::string("  ") + slot::payLineName(line), each([&](std::size_t b) {
          return pct(sheet.bets[b].lines[l].p) + "; " + num(100 * sheet.bets[b].lines[l].rtp, 2);
        }));
  }
  if (std::any_of(sheet.bets.begin(), sheet.bets.end(), [](const BetFigures& f) { return f.pWheel > 0; }))
    row(out, "  wheel bonus", each([&](std::size_t b) { return pct(sheet.bets[b].pWheel); }));

  out << "\n  Celebration tiers per spin (plain / with double credits)\n";
  for (int t = 0; t < slotmath::kTierCount; ++t)
    row(out, std::string("  ") + slotmath::tierName(static_cast<slotmath::Tier>(t)),
        each([&](std::size_t b) {
          return pct(sheet.bets[b].tiers[t].p, 3) + " / " + pct(sheet.bets[b].tiers[t].pDoubleCredits, 3);
        }));

  // The payline symbol of each reel after the nudges.
  out << "\n  Payline symbol after the nudges, by reel\n";
  row(out, "", {"reel 1", "reel 2", "reel 3"});
  std::array<std::array<double, slotmath::kOutcomes>, 3> marginal{};
  for (int i = 0; i < slotmath::kPaylines; ++i) {
    const auto o = slotmath::paylineOf(i);
    // Each payline adds its full chance once to every reel, under the symbol that reel shows, so
    // each reel's column sums to the total chance of all paylines.
    for (int r = 0; r < 3; ++r) marginal[r][o[r]] += sheet.paylines[i];
  }
  for (int s = 0; s < slotmath::kOutcomes; ++s) {
    // Comparing with exact zero works here because the sums start at zero and only grow by the
    // chances added to them.
    if (marginal[0][s] == 0 && marginal[1][s] == 0 && marginal[2][s] == 0) continue;
    row(out, "  " + slotmath::outcomeName(s),
        {pct(marginal[0][s]), pct(marginal[1][s]), pct(marginal[2][s])});
  }

  // The wins, by the line that pays and the wild multiplier, with their credits.
  const slot::WinningsCalculator calculator(machine.winningCalculatorSettings);
  // One printed row: the summed chance of its paylines, and what one of them pays at each bet, in
  // the order of `sheet.bets`.
  struct Win {
    double p = 0;
    std::vector<slot::Winnings> pays;
  };
  // The map's ordering also sets the print order: by the line's enum value first, then by
  // multiplier.
  std::map<std::pair<int, std::int64_t>, Win> wins;
  for (int i = 0; i < slotmath::kPaylines; ++i) {
    if (sheet.paylines[i] == 0) continue;
    // The group is chosen by pricing at the first bet amount, so `betAmounts` must not be empty.
    const auto first = calculator.price(slotmath::resultShowing(i), rules.betAmounts.front(), rules.betAmounts);
    // A wheel win may carry zero credits, so both conditions are needed to drop only the paylines
    // that win nothing.
    if (first.winnings.credits == 0 && !first.winnings.wheel) continue;
    Win& w = wins[{static_cast<int>(first.line), first.winnings.multiplier}];
    w.p += sheet.paylines[i];
    // Filled once, from the first payline that falls into the group; later ones add only their
    // chance.
    if (w.pays.empty())
      for (const auto& b : sheet.bets)
        w.pays.push_back(calculator.getWinnings(slotmath::resultShowing(i), b.bet, rules.betAmounts));
  }
  out << "\n  Wins by line and wild multiplier (chance; credits at each bet)\n";
  for (const auto& [key, w] : wins) {
    std::string pays;
    for (const auto& pay : w.pays)
      pays += (pays.empty() ? "" : " / ") + (pay.wheel ? std::string("wheel") : std::to_string(pay.credits));
    row(out, std::string("  ") + slot::payLineName(static_cast<slot::PayLine>(key.first)) + " x" +
                 std::to_string(key.second),
        {pct(w.p), pays});
  }

  if (allPaylines) {
    std::vector<int> order;
    for (int i = 0; i < slotmath::kPaylines; ++i)
      if (sheet.paylines[i] > 0) order.push_back(i);
    // The stable sort leaves equally likely paylines in index order, so the listing is the same on
    // every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sheet.paylines[a] > sheet.paylines[b]; });
    out << "\n  Every payline after the nudges (" << order.size()
        << "), most likely first: chance and credits at each bet\n";
    for (int i : order) {
      std::string pays;
      for (const auto& b : sheet.bets) {
        const auto w = calculator.getWinnings(slotmath::resultShowing(i), b.bet, rules.betAmounts);
        pays += (pays.empty() ? "" : " / ") + (w.wheel ? std::string("wheel") : std::to_string(w.credits));
      }
      out << "    " << std::left << std::setw(42) << slotmath::paylineName(i) << std::right
          << std::setw(12) << pct(sheet.paylines[i]) << "   " << pays << "\n";
    }
  } else {
    out << "\n  (--paylines lists every payline after the nudges with its chance.)\n";
  }

  out << "\n";
  std::string rtps;
  bool pays = false;
  for (const auto& b : sheet.bets) {
    rtps += (rtps.empty() ? "" : ", ") + pct(b.rtp, 1) + " at bet " + std::to_string(b.bet);
    // One bet with a return above 1 is enough for the sentence below. The test uses the unrounded
    // figure, so 1.0004 counts although it prints as "100.0 %".
    pays = pays || b.rtp > 1;
  }
  out << (pays ? "This machine pays back more than it takes. " : "")
      << "Return per credit bet: " << rtps << ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return 2;
  const slot::MachineData machine;
  // Computed in both modes, because the simulated output is compared with it.
  const ParSheet exact = slotmath::exactParSheet(machine, options->rules);
  if (!options->simulate) {
    if (options->json)
      std::cout << sheetJson(exact, nullptr).dump(2) << "\n";
    else
      printTable(std::cout, exact, exact, false, options->allPaylines, machine, options->rules);
    return 0;
  }
  // Uses the same machine and rules as the exact sheet, which keeps the two lists of bets matched
  // by index.
  const ParSheet simulated =
      slotmath::simulatedParSheet(machine, options->rules, options->seed, *options->simulate);
  if (options->json) {
    nlohmann::json j = sheetJson(simulated, &exact);
    // The seed is stored with the figures so that the run can be repeated; the text output prints
    // it as its last line.
    j["seed"] = options->seed;
    std::cout << j.dump(2) << "\n";
  } else {
    printTable(std::cout, simulated, exact, true, options->allPaylines, machine, options->rules);
    std::cout << "Seed " << options->seed << ".\n";
  }
  return 0;
}
