// Speed of the slot engine: spins per second on one core (draw, nudges, pricing) and the
// time of the exact par sheet.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "par_sheet.h"
#include "slot/nudge_rule.h"
#include "slot/result_generator.h"
#include "slot/winnings_calculator.h"

namespace {

using namespace dn7;

constexpr std::array<std::int64_t, 3> kBets{1, 2, 3};

// The generator inlined on the concrete xoshiro source, as the simulation runs it.
void BM_SpinDrawNudgePrice(benchmark::State& state) {
  const slot::MachineData machine;
  slot::Xoshiro256Random random(slot::seedFromClock(1767225600));
  slot::BasicResultGenerator<slot::Xoshiro256Random> generator(machine, random);
  const slot::WinningsCalculator calculator(machine.winningCalculatorSettings);
  std::int64_t paid = 0;
  for (auto _ : state) {
    const slot::SpinResult result = generator.getResults();
    const slot::NudgeOutcome nudged = slot::applyNudgeRule(result);
    paid += calculator.getWinnings(nudged.result, 1, kBets).credits;
  }
  benchmark::DoNotOptimize(paid);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinDrawNudgePrice);

// The same through the RandomSource interface, as the game calls it.
void BM_SpinThroughInterface(benchmark::State& state) {
  const slot::MachineData machine;
  slot::Xoshiro256Random xoshiro(slot::seedFromClock(1767225600));
  slot::RandomSource& random = xoshiro;
  slot::ResultGenerator generator(machine, random);
  const slot::WinningsCalculator calculator(machine.winningCalculatorSettings);
  std::int64_t paid = 0;
  for (auto _ : state) {
    const slot::NudgeOutcome nudged = slot::applyNudgeRule(generator.getResults());
    paid += calculator.getWinnings(nudged.result, 1, kBets).credits;
  }
  benchmark::DoNotOptimize(paid);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinThroughInterface);

void BM_ExactParSheet(benchmark::State& state) {
  const slot::MachineData machine;
  const slotmath::PayoutRules rules;
  for (auto _ : state) {
    const slotmath::ParSheet sheet = slotmath::exactParSheet(machine, rules);
    benchmark::DoNotOptimize(sheet.bets.front().rtp);
  }
}
BENCHMARK(BM_ExactParSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
