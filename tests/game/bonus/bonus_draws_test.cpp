// The draws of the bonus games against their stated odds, over many showings opened by
// name on the game's own random source at a fixed seed: the match game's prizes and
// its wild, the wheel's start and the sector it stops on, the gamble's dealer card.
// Each is a chi-square test at the 0.1 % level.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bonus_fixture.h"
#include "game/bonus/gamble/gamble_scene.h"
#include "game/bonus/match_scene.h"
#include "game/bonus/wheel_scene.h"

namespace dn7::game {
namespace {

using testing::BonusTest;

// Pearson's statistic of `observed` counts against `weights` (any scale).
double chiSquare(const std::vector<double>& observed, const std::vector<double>& weights) {
  double n = 0, w = 0;
  for (double o : observed) n += o;
  for (double x : weights) w += x;
  double chi = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const double expected = n * weights[i] / w;
    chi += (observed[i] - expected) * (observed[i] - expected) / expected;
  }
  return chi;
}

// Critical values of the chi-square distribution at 0.1 %, by degrees of freedom.
double critical(int degrees) {
  switch (degrees) {
    case 1: return 10.828;
    case 6: return 22.458;
    case 8: return 26.124;
    case 33: return 63.870;
  }
  ADD_FAILURE() << "no critical value for " << degrees;
  return 0;
}

class BonusDrawsTest : public BonusTest {
 protected:
  BonusDrawsTest() : BonusTest(20240611) {}
};

TEST_F(BonusDrawsTest, MatchPrizesAreUniformAndOneBoxInTenIsAWildOfOneTwoOrThree) {
  registerMatchScene(game());
  const std::vector<std::string> values = {"3fs", "5fs", "1000", "2000", "5000", "10000", "WILD1x", "WILD2x", "WILD3x"};
  // A prize is one in six of the nine in ten boxes that are not wild; the wild is 1x
  // for half of the draws from 1 to 100, 2x for 30 and 3x for 20.
  const std::vector<double> weights = {0.15, 0.15, 0.15, 0.15, 0.15, 0.15, 0.05, 0.03, 0.02};
  std::map<std::string, double> seen;
  const int showings = 6000;
  for (int i = 0; i < showings; ++i) {
    scenes().showOverlay(std::string(scenes::matchScene));
    auto* s = dynamic_cast<MatchScene*>(scenes().overlay());
    ASSERT_TRUE(s);
    s->squareTouched(1 + i % 20);
    ASSERT_EQ(s->tiles().size(), 1u);
    seen[s->tiles()[0].prize.value()] += 1;
    app().key("back");
  }
  std::vector<double> observed;
  for (const auto& v : values) observed.push_back(seen[v]);
  EXPECT_EQ(seen.size(), values.size()) << "nothing else is ever drawn";
  EXPECT_LT(chiSquare(observed, weights), critical(8));
  EXPECT_EQ(machine_.closeMatchCount, showings);
}

// The wheel's start is drawn from 1 to 34; where the trail stops is that start moved on
// by the slots the frames advanced it. The sectors follow from both through the
// mapping of six positions to sector 1 and five to every other. They are not 6:5:5:...
// as they would be for a start on any of the 36 positions: the start is never 0 or
// 35, and at a steady 60 frames a second the advance varies little, so the two
// positions it never starts from leave a dip where they would have landed.
TEST_F(BonusDrawsTest, WheelStartsUniformlyFrom1To34AndStopsOnTheSectorsThatGives) {
  registerWheelScene(game());
  std::vector<double> starts(34), sectors(7), advances(36);
  const int showings = 3400;
  for (int i = 0; i < showings; ++i) {
    scenes().showOverlay(std::string(scenes::wheelScene), {.params = scenes::WheelSceneParams{}});
    auto* s = dynamic_cast<WheelScene*>(scenes().overlay());
    ASSERT_TRUE(s);
    auto [x, y] = centreOf("startButton");
    app().touch(platform::TouchPhase::began, x, y, 100 + i);
    app().touch(platform::TouchPhase::ended, x, y, 100 + i);
    const int start = s->spin().position();
    ASSERT_GE(start, 1);
    ASSERT_LE(start, 34);
    starts[start - 1] += 1;
    app().advance(2050);
    ASSERT_EQ(s->spin().phase(), WheelSpin::Phase::ended);
    sectors[s->spin().index() - 1] += 1;
    EXPECT_EQ(s->spin().index(), WheelSpin::sectorOf((s->spin().position() + 4) % 35));
    advances[(s->spin().position() - start + 36) % 36] += 1;
    app().key("back");
  }
  EXPECT_LT(chiSquare(starts, std::vector<double>(34, 1)), critical(33));
  // The sectors a uniform start from 1 to 34 gives for the advances seen.
  std::vector<double> expected(7);
  for (int advance = 0; advance < 36; ++advance)
    for (int start = 1; start <= 34; ++start) {
      const int position = (start + advance) % 36;
      expected[WheelSpin::sectorOf((position + 4) % 35) - 1] += advances[advance] / 34;
    }
  EXPECT_LT(chiSquare(sectors, expected), critical(6));
  EXPECT_EQ(std::max_element(sectors.begin(), sectors.end()) - sectors.begin(), 0) << "sector 1 is won most often";
}

TEST_F(BonusDrawsTest, TheDealersCardIsRedOrBlackAsOftenAndAPickWinsHalfTheTime) {
  registerGambleScene(game());
  double red = 0, black = 0, wins = 0, losses = 0;
  const int openings = 4000;
  for (int i = 0; i < openings; ++i) {
    scenes::GambleSceneParams params;
    params.credits = 10;
    params.onComplete = [&](double won, bool) { (won > 0 ? wins : losses) += 1; };
    scenes().showOverlay(std::string(scenes::gambleScene), {.params = params});
    auto* s = dynamic_cast<GambleScene*>(scenes().overlay());
    ASSERT_TRUE(s);
    (s->layout().dealerColour() == gamble::GambleLayout::kRed ? red : black) += 1;
    tapNamed(i % 2 ? "red" : "black");
    app().advance(2750);
    ASSERT_FALSE(overlayOpen());
  }
  EXPECT_LT(chiSquare({red, black}, {1, 1}), critical(1));
  EXPECT_LT(chiSquare({wins, losses}, {1, 1}), critical(1));
  EXPECT_EQ(wins + losses, openings);
}

}  // namespace
}  // namespace dn7::game
