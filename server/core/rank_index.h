// Rank counting over a 256-ary tree of score buckets. A score s (|s| <= 2^53) is
// shifted to u = s + 2^62 >= 0; at level L (0..7) it lies in bucket u >> 8L. The number
// of scores above s is the sum, over the levels, of the counts of the buckets that
// share s's parent bucket and lie above s's own: at most 255 buckets per level, so a
// rank costs eight short index ranges whatever the number of players. A change of
// score touches only the levels whose bucket changes (usually one or two).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace dn7::server {

inline constexpr int kRankLevels = 8;
inline constexpr std::int64_t kMaxScore = std::int64_t{1} << 53;

std::int64_t rankBucket(std::int64_t score, int level);

// Per level, the bucket range (first, last] whose counts add up to the scores above.
struct RankRange {
  std::int64_t after, last;
};
std::array<RankRange, kRankLevels> rankRanges(std::int64_t score);

// Count changes collected during one transaction and written in key order (so two
// transactions never take the same rows in opposite orders).
class RankDeltas {
 public:
  void add(const std::string& board, std::int64_t score, std::int64_t n);
  void move(const std::string& board, std::int64_t from, std::int64_t to) {
    add(board, from, -1);
    add(board, to, +1);
  }
  void merge(const RankDeltas& other) {
    for (const auto& [k, n] : other.d_) d_[k] += n;
  }
  // (board, level, bucket) -> change; entries that cancel out are dropped.
  std::map<std::tuple<std::string, int, std::int64_t>, std::int64_t> entries() const;

 private:
  std::map<std::tuple<std::string, int, std::int64_t>, std::int64_t> d_;
};

}  // namespace dn7::server
