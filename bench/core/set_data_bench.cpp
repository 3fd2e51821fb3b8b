// Cost of one setData("credits", ...) of the game state store: the record encoded as
// JSON and written with the durable-rename sequence into a real folder (TMPDIR, or
// /tmp). Two variants: with and without the fsync of the temporary file before the
// rename; the folder is synced after the rename in both. Run with repetitions to read
// the median:
//   core_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game/core/state_manager.h"
#include "platform/files/documents_folder.h"

namespace {

using namespace dn7;

std::string makeFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/dn7-bench-XXXXXX";
  if (!mkdtemp(templ.data())) std::abort();
  return templ;
}

void removeFolder(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") ::unlink((path + "/" + n).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

void setData(benchmark::State& state, bool syncFile) {
  const std::string dir = makeFolder();
  {
    platform::DocumentsFolder folder(dir, {.syncFile = syncFile, .syncFolder = true});
    const game::GameConfigs configs = game::makeGameConfigs({});
    game::StoreContext context;
    context.files = &folder;
    double now = 1710100800;
    context.wallClock = [&now] { return now; };
    context.random = [](std::int64_t a, std::int64_t) { return a; };
    game::StateManager store(context, configs);
    // A record of realistic size: three period maps and a few extra fields.
    store.addCredits(10);
    store.setData("fromServer", nlohmann::ordered_json{{"lastRank", 1234}, {"note", std::string(200, 'n')}});
    for (auto _ : state) {
      store.setData("credits", -1);
      now += 1;
    }
    if (store.credits() > 1e12) state.SkipWithError("unexpected balance");
  }
  removeFolder(dir);
}

void BM_setData_fsyncBeforeRename(benchmark::State& state) { setData(state, true); }
void BM_setData_noFsyncBeforeRename(benchmark::State& state) { setData(state, false); }

BENCHMARK(BM_setData_fsyncBeforeRename)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_setData_noFsyncBeforeRename)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
