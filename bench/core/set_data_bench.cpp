// Cost of one setData("credits", ...) of the game state store: the record encoded as
// JSON and written with the durable-rename sequence into a folder on a real disk. A
// benchmark on tmpfs would measure no disk at all, so the folder is made under the
// build tree (DN7_BENCH_DIR overrides it) and the run stops if it lands on tmpfs. The
// variants: the durable write (fsync of the temporary file and of the folder), without
// the file's fsync, and with no sync at all (what a kill, not a power cut, needs). Every
// write's result is checked (the store reports any failed write or sync). Run with repetitions to read the median:
//   core_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/core/state_manager.h"
#include "platform/files/documents_folder.h"

#ifndef DN7_BENCH_DIR
#error "DN7_BENCH_DIR: a folder on a real disk for the benchmark's files"
#endif

namespace {

using namespace dn7;

constexpr long kTmpfsMagic = 0x01021994;

std::string makeFolder() {
  const char* env = std::getenv("DN7_BENCH_DIR");
  const std::string base = env && *env ? env : DN7_BENCH_DIR;
  ::mkdir(base.c_str(), 0755);
  std::string templ = base + "/set-data-XXXXXX";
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

void setData(benchmark::State& state, platform::DocumentsFolderOptions options) {
  const std::string dir = makeFolder();
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0 || static_cast<long>(fs.f_type) == kTmpfsMagic) {
    removeFolder(dir);
    state.SkipWithError(("the folder " + dir + " is on tmpfs (or unknown): set DN7_BENCH_DIR to a real disk").c_str());
    return;
  }
  state.SetLabel(dir);
  {
    platform::DocumentsFolder folder(dir, options);
    const game::GameConfigs configs = game::makeGameConfigs({});
    game::StoreContext context;
    context.files = &folder;
    double now = 1710100800;
    context.wallClock = [&now] { return now; };
    context.random = [](std::int64_t a, std::int64_t) { return a; };
    std::string problem;
    context.report = [&problem](const std::string& line) { problem = line; };
    game::StateManager store(context, configs);
    // A record of realistic size: three period maps and a few extra fields.
    store.addCredits(10);
    store.setData("fromServer", nlohmann::ordered_json{{"lastRank", 1234}, {"note", std::string(200, 'n')}});
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    for (auto _ : state) {
      store.setData("credits", -1);
      // The store reports the first failed write after a good one (and a failed sync), so
      // an empty report after each change means every write so far went through.
      if (!problem.empty()) {
        state.SkipWithError(("write failed: " + problem).c_str());
        break;
      }
      now += 1;
    }
  }
  removeFolder(dir);
}

void BM_setData_durable(benchmark::State& state) { setData(state, {.syncFile = true, .syncFolder = true}); }
void BM_setData_noFileSync(benchmark::State& state) { setData(state, {.syncFile = false, .syncFolder = true}); }
void BM_setData_noSync(benchmark::State& state) { setData(state, {.syncFile = false, .syncFolder = false}); }

BENCHMARK(BM_setData_durable)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_setData_noFileSync)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_setData_noSync)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
