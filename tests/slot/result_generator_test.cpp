#include "slot/result_generator.h"

#include <gtest/gtest.h>

#include <set>

#include "slot/nudge_rule.h"
#include "slot/winnings_calculator.h"

namespace dn7::slot {
namespace {

using namespace symbols;

Draw R(double v) { return Draw::realDraw(v); }
Draw W(int a, int b, int v) { return Draw::wholeDraw(a, b, v); }

// A generator on the shipped machine that replays a script.
struct Scripted {
  explicit Scripted(std::vector<Draw> script, const MachineData& machine = {})
      : random(std::move(script)), generator(machine, random) {}
  ScriptedRandom random;
  ResultGenerator generator;
};

std::array<SymbolId, 3> payline(const SpinResult& r) {
  return {r.reels[0][kPaylineRow], r.reels[1][kPaylineRow], r.reels[2][kPaylineRow]};
}

TEST(ResultGenerator, PickIndexByWeightWalksTheWeights) {
  const GeneratorSettings settings;
  const struct {
    int count, sum, v;
    SymbolId id;
  } cases[] = {
      {12, 93, 0, bar2},   {12, 93, 29, bar2},    {12, 93, 30, bar3},  {12, 93, 49, bar3},
      {12, 93, 50, seven}, {12, 93, 59, seven},   {12, 93, 60, cherry}, {12, 93, 84, cherry},
      {12, 93, 85, lowWild}, {12, 93, 92, lowWild},
      {8, 50, 49, bar3},  // only the first `count` weights take part
  };
  for (const auto& c : cases) {
    Scripted s({W(0, c.sum - 1, c.v)});
    EXPECT_EQ(s.generator.pickIndexByWeight(settings.combinationWeights, c.count), c.id) << c.v;
    EXPECT_EQ(s.random.problems(), "");
  }
}

// Reel 1 starts with an Up diamond, reel 2 has a Down one: the later ranges show which
// ids were taken out.
std::vector<Draw> randomResultDraws(double coin1, double coin2, double coin3) {
  return {
      W(0, 11, 0),  // diamond1Up; the Down diamonds go too, 8 ids left
      W(0, 7, 0),   // diamond2Up
      W(0, 6, 6),   // lowWild
      W(0, 11, 11), // lowWild
      W(0, 10, 1),  // diamond1Down; the Up diamonds go too, 7 left
      W(0, 6, 1),   // diamond3Down
      W(0, 11, 8),  // seven
      W(0, 10, 8),  // bar1 (ids 1 to 8, then 10)
      W(0, 9, 9),   // lowWild
      R(coin1), R(coin2), R(coin3),
  };
}

TEST(ResultGenerator, RandomResultDrawsColumnsThenCoins) {
  Scripted s(randomResultDraws(0.5, 0.4999, 0.0));
  const SpinResult r = s.generator.getRandomResult();
  EXPECT_EQ(s.random.problems(), "");
  EXPECT_EQ(r.reels[0], (Column{diamond1Up, diamond2Up, lowWild}));
  EXPECT_EQ(r.reels[1], (Column{lowWild, diamond1Down, diamond3Down}));
  EXPECT_EQ(r.reels[2], (Column{seven, bar1, lowWild}));
  EXPECT_EQ(r.undisplacedReel, (std::array<bool, 3>{false, true, true}));
}

TEST(ResultGenerator, FirstDrawChoosesTheKindOfResult) {
  {  // exactly the odds: a random result
    std::vector<Draw> script{R(0.18)};
    for (const Draw& d : randomResultDraws(0.9, 0.9, 0.9)) script.push_back(d);
    Scripted s(script);
    s.generator.getResults();
    EXPECT_EQ(s.random.problems(), "");
  }
  {  // just below: a forced result (a cherry, wild attempts missing)
    Scripted s({R(0.1799), W(0, 92, 60), R(0.9), W(1, 3, 1), R(0.9), W(1, 3, 1), R(0.9),
                W(1, 3, 1), R(0.9), W(1, 3, 1), W(0, 10, 0), W(0, 9, 0), W(0, 10, 0),
                W(0, 9, 0), W(0, 10, 0), W(0, 9, 0)});
    const SpinResult r = s.generator.getResults();
    EXPECT_EQ(s.random.problems(), "");
    EXPECT_EQ(payline(r), (std::array<SymbolId, 3>{cherry, cherry, cherry}));
  }
}

TEST(ResultGenerator, ForcedSevenKeepsOnlyTheSecondWildAttempt) {
  // First attempt puts a wild on reel 2, the repeat of putSameValue takes it back and
  // its own attempt misses (0.17 is not below 0.17). Completion: drawn ids exclude only
  // themselves, so reel 1 gets an Up and a Down diamond.
  Scripted s({R(0.1), W(0, 92, 50),                  // forced, seven
              R(0.1), W(1, 3, 2), R(0.0), W(1, 3, 1),  // wild on reel 2; high attempt idle
              R(0.17), W(1, 3, 3), R(0.0), W(1, 3, 1), // second putSameValue: misses
              W(0, 10, 0), W(0, 9, 0),                 // reel 1: diamond1Up, diamond1Down
              W(0, 10, 10), W(0, 9, 0),                // reel 2: lowWild, diamond1Up
              W(0, 10, 8), W(0, 9, 8)});               // reel 3: bar1, cherry
  const SpinResult r = s.generator.getResults();
  EXPECT_EQ(s.random.problems(), "");
  EXPECT_EQ(r.reels[0], (Column{diamond1Up, seven, diamond1Down}));
  EXPECT_EQ(r.reels[1], (Column{lowWild, seven, diamond1Up}));
  EXPECT_EQ(r.reels[2], (Column{bar1, seven, cherry}));
  EXPECT_EQ(r.undisplacedReel, (std::array<bool, 3>{false, false, false}));

  Scripted hit({R(0.1), W(0, 92, 59), R(0.9), W(1, 3, 1), R(0.9), W(1, 3, 1),
                R(0.1699), W(1, 3, 3), R(0.9), W(1, 3, 1),  // second attempt: reel 3
                W(0, 10, 0), W(0, 9, 0), W(0, 10, 0), W(0, 9, 0),
                W(0, 10, 8), W(0, 9, 0)});  // reel 3 around its wild: index 8 is the seven
  const SpinResult w = hit.generator.getResults();
  EXPECT_EQ(hit.random.problems(), "");
  EXPECT_EQ(payline(w), (std::array<SymbolId, 3>{seven, seven, lowWild}));
  EXPECT_EQ(w.reels[2][kTopRow], diamond1Up);
  EXPECT_EQ(w.reels[2][kBottomRow], seven);
}

TEST(ResultGenerator, ForcedBarUpVariantPutsTheDiamondBelowTheLine) {
  Scripted s({W(0, 92, 0),                              // bar2
              R(0.5), W(1, 3, 1), R(0.5), W(1, 3, 1),     // putSameValue: both attempts miss
              W(1, 3, 1), W(1, 3, 3), W(1, 3, 2),         // diamond2Up, bar2, diamond2Down
              W(1, 3, 2), R(0.2), R(0.7),                 // reel 2 displaced, Up variant
              R(0.16), W(1, 3, 1), R(0.1), W(1, 3, 3),    // low wild on reel 1
              W(0, 10, 0), W(0, 9, 0),                    // reel 1 around its wild
              W(0, 7, 0), W(0, 6, 6),                     // reel 2: no Down diamond, 8 ids
              W(0, 7, 0), W(0, 6, 0)});                   // reel 3 around diamond2Down
  const SpinResult r = s.generator.getForcedResult();
  EXPECT_EQ(s.random.problems(), "");
  EXPECT_EQ(r.reels[0], (Column{diamond1Up, lowWild, diamond1Down}));
  EXPECT_EQ(r.reels[1], (Column{diamond2Up, diamond1Up, lowWild}));
  EXPECT_EQ(r.reels[2], (Column{diamond1Down, diamond2Down, diamond3Down}));
  EXPECT_EQ(r.undisplacedReel, (std::array<bool, 3>{false, true, false}));

  // The nudge brings the Up diamond on the line: wild, 2-bar, 2-bar pays three 2-bars x 3.
  const SpinResult nudged = applyNudgeRule(r).result;
  EXPECT_EQ(payline(nudged), (std::array<SymbolId, 3>{lowWild, diamond2Up, diamond2Down}));
  const std::int64_t bets[] = {1, 2, 3};
  EXPECT_EQ(WinningsCalculator{}.getWinnings(nudged, 1, bets).credits, 75);
}

TEST(ResultGenerator, ForcedBarDownVariantKeepsUpDiamondsOffTheReel) {
  Scripted s({W(0, 92, 30),                             // bar3
              R(0.9), W(1, 3, 2), R(0.9), W(1, 3, 2),
              W(1, 3, 3), W(1, 3, 3), W(1, 3, 1),         // bar3, bar3, diamond3Down
              W(1, 3, 3), R(0.0), R(0.49),                // reel 3 displaced, Down variant
              R(0.5), W(1, 3, 3), R(0.5), W(1, 3, 3),
              W(0, 10, 0), W(0, 9, 0), W(0, 10, 1), W(0, 9, 0),
              W(0, 7, 0), W(0, 6, 0)});                   // reel 3: 8 ids, no Up diamond
  const SpinResult r = s.generator.getForcedResult();
  EXPECT_EQ(s.random.problems(), "");
  EXPECT_EQ(r.reels[2], (Column{diamond1Down, diamond3Down, diamond2Down}));
  EXPECT_EQ(r.undisplacedReel, (std::array<bool, 3>{false, false, true}));
  const SpinResult nudged = applyNudgeRule(r).result;
  EXPECT_EQ(payline(nudged), (std::array<SymbolId, 3>{bar3, bar3, diamond3Down}));
  EXPECT_FALSE(nudged.undisplacedReel[2]);
}

TEST(ResultGenerator, ForcedLowWildVariants) {
  const std::vector<Draw> head{W(0, 92, 85), R(0.0), W(1, 3, 1), R(0.0), W(1, 3, 1)};
  const std::vector<Draw> fullColumn{W(0, 10, 0), W(0, 9, 0)};
  const struct {
    const char* what;
    std::vector<Draw> middle;  // the draws after putSameValue, before completion
    int blankReel;             // -1: three low wilds
  } cases[] = {
      {"heads keeps three wilds", {R(0.3)}, -1},
      {"tails, 0.4 is not below the blank chance", {R(0.5), R(0.4)}, -1},
      {"tails, reel 2 blanked", {R(0.5), R(0.39), W(1, 3, 2)}, 1},
  };
  for (const auto& c : cases) {
    std::vector<Draw> script = head;
    script.insert(script.end(), c.middle.begin(), c.middle.end());
    for (int reel = 0; reel < 3; ++reel) {
      if (reel == c.blankReel) {
        // A blanked column is drawn afresh, all three rows from 12 ids.
        script.insert(script.end(), {W(0, 11, 0), W(0, 10, 0), W(0, 9, 0)});
      } else {
        script.insert(script.end(), fullColumn.begin(), fullColumn.end());
      }
    }
    Scripted s(script);
    const SpinResult r = s.generator.getForcedResult();
    EXPECT_EQ(s.random.problems(), "") << c.what;
    for (int reel = 0; reel < 3; ++reel) {
      EXPECT_EQ(r.undisplacedReel[reel], reel == c.blankReel) << c.what;
      if (reel != c.blankReel) {
        EXPECT_EQ(r.reels[reel][kPaylineRow], lowWild) << c.what;
      }
    }
    if (c.blankReel >= 0) {
      EXPECT_EQ(r.reels[c.blankReel], (Column{diamond1Up, diamond1Down, diamond2Up})) << c.what;
    }
  }
}

TEST(ResultGenerator, HighWildsFollowTheReelsThatCarryThem) {
  // Shipped reels end at 12: a high attempt draws its two numbers and places nothing.
  {
    Scripted s({R(0.0), W(1, 3, 3)});
    SpinResult r = ResultGenerator::emptyForcedResult();
    s.generator.shouldShowWild(r, WildKind::high);
    EXPECT_EQ(s.random.problems(), "");
    EXPECT_EQ(r, ResultGenerator::emptyForcedResult());
  }
  // Reels 2 and 3 carry 13 items: reel 3 decides, the leftmost able reel gets the wild,
  // whatever reel was drawn.
  MachineData tall;
  tall.reelDefinition.reelData[1].items.itemsNumber = 13;
  tall.reelDefinition.reelData[2].items.itemsNumber = 13;
  {
    Scripted s({R(0.2599), W(1, 3, 1)}, tall);
    SpinResult r = ResultGenerator::emptyForcedResult();
    s.generator.shouldShowWild(r, WildKind::high);
    EXPECT_EQ(payline(r), (std::array<SymbolId, 3>{kEmpty, highWild, kEmpty}));
    EXPECT_FALSE(s.generator.canShowHighWild(0));
  }
  // A high-wild combination: reels short of 13 items show their last item instead.
  tall.generatorSettings.combinationWeights = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  {
    Scripted s({R(0.0), W(0, 4, 2), R(0.9), W(1, 3, 1), R(0.9), W(1, 3, 1),
                W(0, 10, 0), W(0, 9, 0), W(0, 11, 0), W(0, 10, 0), W(0, 11, 0), W(0, 10, 0)},
               tall);
    const SpinResult r = s.generator.getResults();
    EXPECT_EQ(s.random.problems(), "");
    EXPECT_EQ(payline(r), (std::array<SymbolId, 3>{lowWild, highWild, highWild}));
  }
}

// Invariants over many seeded spins of each kind.
TEST(ResultGenerator, SeededResultsKeepTheirShape) {
  Xoshiro256Random random(seedFromClock(1767225600));
  ResultGenerator generator(MachineData{}, random);
  std::set<SymbolId> seenOnPayline;
  for (int i = 0; i < 20000; ++i) {
    const bool forced = i % 2 == 1;
    const SpinResult r = forced ? generator.getForcedResult() : generator.getRandomResult();
    int displaced = 0;
    for (int reel = 0; reel < 3; ++reel) {
      const Column& c = r.reels[reel];
      for (SymbolId id : c) ASSERT_TRUE(id >= 1 && id <= 12) << i;
      ASSERT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << i;
      seenOnPayline.insert(c[kPaylineRow]);
      if (!forced) {
        const bool up = std::any_of(c.begin(), c.end(), isUpDiamond);
        const bool down = std::any_of(c.begin(), c.end(), isDownDiamond);
        ASSERT_FALSE(up && down) << i;
      }
      if (forced && r.undisplacedReel[reel]) {
        ++displaced;
        // Only the bar procedures (a diamond waiting next to the line, or the wild that
        // replaced the Down one) and the low-wild procedure displace a reel.
        const Column& left = r.reels[(reel + 1) % 3];
        const Column& right = r.reels[(reel + 2) % 3];
        const bool lowWildBlank =
            left[kPaylineRow] == lowWild && right[kPaylineRow] == lowWild;
        ASSERT_TRUE(isDownDiamond(c[kPaylineRow]) || isUpDiamond(c[kBottomRow]) ||
                    c[kPaylineRow] == lowWild || lowWildBlank)
            << i;
      }
    }
    if (forced) {
      ASSERT_LE(displaced, 1) << i;
    }
  }
  EXPECT_EQ(seenOnPayline.size(), 12u);
}

// The generator inlined on the xoshiro source (as the simulation runs it, with its real
// draws compared as integers) makes the same spins, with the same draws, as the one on the
// interface that the game uses.
TEST(ResultGenerator, InlinedSourceMakesTheSameSpins) {
  Xoshiro256Random viaInterface(seedFromClock(1767225600));
  Xoshiro256Random inlined(seedFromClock(1767225600));
  RandomSource& source = viaInterface;
  ResultGenerator game(MachineData{}, source);
  BasicResultGenerator<Xoshiro256Random> simulation(MachineData{}, inlined);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(simulation.getResults(), game.getResults()) << i;
    ASSERT_EQ(simulation.getForcedResult(), game.getForcedResult()) << i;
  }
  EXPECT_EQ(inlined.next(), viaInterface.next());
}

// The first 10 000 results of a fixed seed, hashed (FNV-1a over every id and flag).
// A change here means the machine no longer replays the same games from the same seed.
TEST(ResultGenerator, GoldenSeededRun) {
  Xoshiro256Random random(seedFromClock(1767225600));
  ResultGenerator generator(MachineData{}, random);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto mix = [&hash](std::uint64_t v) {
    hash ^= v;
    hash *= 0x100000001b3ULL;
  };
  for (int i = 0; i < 10000; ++i) {
    const SpinResult r = generator.getResults();
    for (const Column& c : r.reels)
      for (SymbolId id : c) mix(static_cast<std::uint64_t>(id));
    for (bool f : r.undisplacedReel) mix(f ? 1 : 0);
  }
  EXPECT_EQ(hash, 0x050854537dd3f63bULL) << std::hex << hash;
}

}  // namespace
}  // namespace dn7::slot
