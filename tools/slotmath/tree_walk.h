// Walks every path of draws a procedure can make, one run of the procedure per path.
// A whole draw random(a, b) branches into its b - a + 1 values; a real draw random()
// branches into the intervals between the thresholds the machine compares it with, and
// answers each with the interval's lower end. The engine only ever tests `u < threshold`,
// so every number of an interval takes the same path and the interval's length is the
// branch's probability: the walk is exact, not a sample.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "slot/random_source.h"

namespace dn7::slotmath {

class TreeWalk final : public slot::RandomSource {
 public:
  // `thresholds`: every value a real draw is compared with; outside (0, 1) they are ignored.
  explicit TreeWalk(std::vector<double> thresholds) {
    std::vector<double> cuts{0.0};
    for (double t : thresholds)
      if (t > 0 && t < 1) cuts.push_back(t);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      lower_.push_back(cuts[i]);
      length_.push_back((i + 1 < cuts.size() ? cuts[i + 1] : 1.0) - cuts[i]);
    }
  }

  double random() override {
    Node& n = step(true, 0, static_cast<int>(lower_.size()));
    return lower_[n.choice];
  }

  int random(int a, int b) override {
    Node& n = step(false, a, b - a + 1);
    return a + n.choice;
  }

  // Runs body() once for every path of its draws and hands each value to
  // leaf(value, probability of the path). The probabilities of all paths add up to 1.
  template <class Body, class Leaf>
  void forEachPath(Body&& body, Leaf&& leaf) {
    path_.clear();
    do {
      depth_ = 0;
      auto value = body();
      // The same choices must lead to the same draws: the procedure is deterministic.
      assert(depth_ == path_.size());
      leaf(value, probability());
    } while (nextPath());
  }

  // Paths walked so far, for the figures of the benchmark.
  std::size_t pathsWalked() const { return paths_; }

 private:
  struct Node {
    int choice = 0;
    int count = 1;
    bool real = false;
    int a = 0;
    double p = 1;  // probability of the path up to and including this node's choice
  };

  double branch(const Node& n) const { return n.real ? length_[n.choice] : 1.0 / n.count; }
  double before(std::size_t depth) const { return depth == 0 ? 1.0 : path_[depth - 1].p; }

  Node& step(bool real, int a, int count) {
    if (depth_ == path_.size()) {
      Node n{.choice = 0, .count = count, .real = real, .a = a};
      n.p = before(depth_) * branch(n);
      path_.push_back(n);
    }
    Node& n = path_[depth_++];
    assert(n.real == real && n.a == a && n.count == count);
    return n;
  }

  double probability() const { return before(path_.size()); }

  bool nextPath() {
    ++paths_;
    path_.resize(depth_);
    while (!path_.empty()) {
      Node& last = path_.back();
      if (++last.choice < last.count) {
        last.p = before(path_.size() - 1) * branch(last);
        return true;
      }
      path_.pop_back();
    }
    return false;
  }

  std::vector<double> lower_, length_;
  std::vector<Node> path_;
  std::size_t depth_ = 0;
  std::size_t paths_ = 0;
};

}  // namespace dn7::slotmath
