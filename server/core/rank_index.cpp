/*
 * Maps a score to its bucket at each tree level, from which come both the ranges a rank sums and
 * the counts a score change adjusts.
 */
#include "server/core/rank_index.h"

namespace dn7::server {

namespace {
constexpr std::int64_t kBias = std::int64_t{1} << 62;
}

std::int64_t rankBucket(std::int64_t score, int level) { return (score + kBias) >> (8 * level); }

std::array<RankRange, kRankLevels> rankRanges(std::int64_t score) {
  std::array<RankRange, kRankLevels> out{};
  for (int l = 0; l < kRankLevels; ++l) {
    std::int64_t b = rankBucket(score, l);
    // Setting the low eight bits gives the last bucket under the same parent: 1000 yields (1000,
    // 1023], and 1023 an empty range.
    out[l] = {b, b | 255};
  }
  return out;
}

void RankDeltas::add(const std::string& board, std::int64_t score, std::int64_t n) {
  for (int l = 0; l < kRankLevels; ++l) d_[{board, l, rankBucket(score, l)}] += n;
}

std::map<std::tuple<std::string, int, std::int64_t>, std::int64_t> RankDeltas::entries() const {
  std::map<std::tuple<std::string, int, std::int64_t>, std::int64_t> out;
  for (const auto& [k, v] : d_)
    if (v != 0) out.emplace(k, v);
  return out;
}

}  // namespace dn7::server
