/*
 * Checks the bucket arithmetic behind the ranks without a database. One test fills a map with
 * counts for each level through rankBucket, sums the ranges that rankRanges gives and compares the
 * sum with a plain count. The other checks that RankDeltas keeps just the net changes when a score
 * moves.
 */
#include "server/core/rank_index.h"

#include <gtest/gtest.h>

#include <random>

namespace dn7::server {
namespace {

// The count of scores above s, from bucket counts, equals a plain count.
TEST(RankIndex, BucketRangesCountExactlyTheHigherScores) {
  std::mt19937_64 rng(3);
  std::vector<std::int64_t> scores;
  std::map<std::pair<int, std::int64_t>, std::int64_t> counts;
  auto add = [&](std::int64_t s) {
    scores.push_back(s);
    for (int l = 0; l < kRankLevels; ++l) counts[{l, rankBucket(s, l)}]++;
  };
  for (std::int64_t s : {-kMaxScore, kMaxScore, std::int64_t{0}, std::int64_t{-1}, std::int64_t{255},
                         std::int64_t{256}})
    add(s);
  for (int i = 0; i < 3000; ++i) {
    // Three spreads: a narrow one with many ties, a middle one and the full range. For 300, rng()
    // % 601 minus 300 gives -300 to 300.
    std::int64_t span = i % 3 == 0 ? 300 : i % 3 == 1 ? 1'000'000 : kMaxScore;
    add(static_cast<std::int64_t>(rng() % (2 * span + 1)) - span);
  }
  // Using the stored scores as probes too tests that equal scores are not counted.
  std::vector<std::int64_t> probes = scores;
  for (int i = 0; i < 500; ++i) probes.push_back(static_cast<std::int64_t>(rng() % 2000001) - 1000000);
  for (std::int64_t p : probes) {
    std::int64_t expected = 0;
    for (std::int64_t s : scores) expected += s > p;
    std::int64_t got = 0;
    auto ranges = rankRanges(p);
    // The map sorts by level, then bucket, so a range is one contiguous run; "after" is excluded
    // and "last" included.
    for (int l = 0; l < kRankLevels; ++l)
      for (auto it = counts.upper_bound({l, ranges[l].after}); it != counts.end() && it->first.first == l &&
                                                                it->first.second <= ranges[l].last;
           ++it)
        got += it->second;
    ASSERT_EQ(got, expected) << "probe " << p;
  }
}

TEST(RankIndex, DeltasCancelWhereTheBucketStaysTheSame) {
  RankDeltas d;
  d.move("b", 1000, 1003);  // same bucket from level 1 up
  auto e = d.entries();
  EXPECT_EQ(e.size(), 2u);
  EXPECT_EQ(e.at({"b", 0, rankBucket(1000, 0)}), -1);
  EXPECT_EQ(e.at({"b", 0, rankBucket(1003, 0)}), 1);
  RankDeltas same;
  same.move("b", 7, 7);
  EXPECT_TRUE(same.entries().empty());
}

}  // namespace
}  // namespace dn7::server
