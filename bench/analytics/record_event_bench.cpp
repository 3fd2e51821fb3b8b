// Cost of one recorded analytics event with the request cache full (1000 requests for
// the device): the event appended, the oldest dropped, and the whole cache written as a
// record file with the durable-rename sequence. The folder lies under the build tree,
// on the same disk as the build (not a memory file system). A second run without any
// sync shows the disk's share:
//   analytics_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>

#include "game/analytics/countly_client.h"
#include "platform/files/documents_folder.h"
#include "platform/headless/headless_app.h"

namespace {

using namespace dn7;

void recordWithFullCache(benchmark::State& state, platform::DocumentsFolderOptions options) {
  const std::filesystem::path dir = std::filesystem::path(DN7_BENCH_DATA_DIR) / "analytics";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    platform::DocumentsFolder folder(dir.string(), options);
    platform::headless::HeadlessApp app({.files = &folder});
    game::Settings settings;
    settings.analyticsServerBaseUrl = "http://127.0.0.1:9";
    settings.countlyID = "b17eaa5bddc12ceb6af1b2814ac4220ad7b04747";
    game::Game game(app.runtime(), settings, {.seed = 1});
    game::CountlyClient client(game);
    const game::channels::countly::RecordEventParams spin{
        .key = "Ads:_ALL", .segmentation = game::channels::Segmentation{{"errors", "No Ad Available"}}};
    for (std::size_t i = 0; i < game::CountlyClient::kMaxCachedRequests; ++i) client.recordEvent(spin);
    for (auto _ : state) client.recordEvent(spin);
    if (client.cachedRequests(client.deviceId()).size() != game::CountlyClient::kMaxCachedRequests)
      state.SkipWithError("the cache is not full");
    if (!game.utility.loadTable(game::CountlyClient::kCacheFile)) state.SkipWithError("the cache file did not save");
    state.counters["fileKB"] = static_cast<double>(std::filesystem::file_size(dir / "cacheTable.json")) / 1024;
  }
  std::filesystem::remove_all(dir);
}

// What the game does: the temporary file and the folder synced.
void BM_recordEvent_fullCache(benchmark::State& state) { recordWithFullCache(state, {}); }
// The same without any sync, to tell the disk's share from the work of the client.
void BM_recordEvent_fullCache_noSync(benchmark::State& state) {
  recordWithFullCache(state, {.syncFile = false, .syncFolder = false});
}

BENCHMARK(BM_recordEvent_fullCache)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_recordEvent_fullCache_noSync)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
