// A child process writes the game state in a loop and is killed with SIGKILL at 200
// random moments. After each kill the file must load as one of the last two states
// the child wrote (the last one it finished, or the one it was writing), never torn
// and never as defaults.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "faulty_file_ops.h"
#include "game/core/state_manager.h"
#include "platform/files/documents_folder.h"
#include "store_fixture.h"

namespace dn7::game {
namespace {

// Payloads of changing length, so that a torn or mixed file cannot pass for a whole one.
std::string payloadFor(std::int64_t n) {
  return std::string(static_cast<std::size_t>(n % 3000), 'x') + std::to_string(n);
}

// The step a payload belongs to, or -1 when it is no payload of ours.
std::int64_t stepOf(const std::string& payload) {
  const std::size_t digits = payload.find_first_not_of('x');
  if (digits == std::string::npos) return -1;
  const std::int64_t n = std::atoll(payload.c_str() + digits);
  return payload == payloadFor(n) ? n : -1;
}

// Writes step after step and reports each step once its setData has returned.
[[noreturn]] void writeForever(const std::string& folderPath, int reportFd) {
  platform::DocumentsFolder folder(folderPath);
  testing::StoreRun run;
  StateManager state(run.context(&folder), run.configs);
  std::int64_t n = stepOf(state.getData("payload").value_or("").get<std::string>());
  for (;;) {
    ++n;
    state.setData("payload", payloadFor(n));
    (void)!::write(reportFd, &n, sizeof n);
  }
}

TEST(KillDuringWrites, FileIsAlwaysOneOfTheLastTwoStates) {
  platform::testing::TempFolder dir;
  testing::StoreRun run;
  {
    platform::DocumentsFolder folder(dir.path());
    StateManager state(run.context(&folder), run.configs);
    state.set(gameKeys::username, std::string("Ann"));
    state.setData("payload", payloadFor(1));
  }
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> delayUs(0, 15000);
  std::int64_t lastDone = 1;  // the last step known to be written whole
  int inProgressFound = 0;    // kills after which the file held the step being written

  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      writeForever(dir.path(), fds[1]);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::int64_t value = 0;
    while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) lastDone = value;
    ::close(fds[0]);

    platform::DocumentsFolder reader(dir.path());
    StateManager loaded(run.context(&reader), run.configs);
    ASSERT_FALSE(loaded.keptAside()) << "the file did not parse";
    ASSERT_EQ(loaded.get(gameKeys::username), "Ann") << "defaults were written";
    const auto payload = loaded.getData("payload");
    ASSERT_TRUE(payload && payload->is_string());
    const std::int64_t step = stepOf(payload->get<std::string>());
    ASSERT_TRUE(step == lastDone || step == lastDone + 1)
        << "file holds step " << step << ", last finished step " << lastDone;
    if (step == lastDone + 1) ++inProgressFound;
    lastDone = step;
  }
  std::printf("kills with the step in progress already on disk: %d of 200; last step %lld\n", inProgressFound,
              static_cast<long long>(lastDone));
}

// Two game processes on one folder (a folder without locking, or a second copy started
// by hand), both killed at random moments: neither may tear the other's file. Each
// writer has its own payloads, so the file must hold a whole payload of one of them.
std::string taggedPayload(char writer, std::int64_t n) { return std::string(1, writer) + payloadFor(n); }

[[noreturn]] void writeTaggedForever(const std::string& folderPath, char writer) {
  platform::DocumentsFolder folder(folderPath);
  testing::StoreRun run;
  StateManager state(run.context(&folder), run.configs);
  for (std::int64_t n = 1;; ++n) state.setData("payload", taggedPayload(writer, n));
}

TEST(KillDuringWrites, TwoWritersOnOneFolderNeverTearEachOthersFile) {
  platform::testing::TempFolder dir;
  testing::StoreRun run;
  {
    platform::DocumentsFolder folder(dir.path());
    StateManager state(run.context(&folder), run.configs);
    state.set(gameKeys::username, std::string("Ann"));
  }
  std::mt19937 rng(20261224);
  std::uniform_int_distribution<int> delayUs(0, 15000);
  int torn = 0;
  for (int round = 0; round < 150; ++round) {
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = ::fork();
      ASSERT_GE(writers[w], 0);
      if (writers[w] == 0) writeTaggedForever(dir.path(), static_cast<char>('A' + w));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    for (pid_t child : writers) {
      ASSERT_EQ(::kill(child, SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    platform::DocumentsFolder reader(dir.path());
    StateManager loaded(run.context(&reader), run.configs);
    bool whole = !loaded.keptAside() && loaded.get(gameKeys::username) == "Ann";
    if (whole) {
      const auto payload = loaded.getData("payload");
      if (payload && payload->is_string()) {
        const std::string p = payload->get<std::string>();
        whole = !p.empty() && (p[0] == 'A' || p[0] == 'B') && stepOf(p.substr(1)) >= 1;
      } else {
        whole = !payload;  // no writer got as far as its first change
      }
    }
    if (!whole) {
      ++torn;
      // Start the next round from a whole record again.
      platform::DocumentsFolder folder(dir.path());
      StateManager state(run.context(&folder), run.configs);
      state.set(gameKeys::username, std::string("Ann"));
    }
  }
  EXPECT_EQ(torn, 0) << "rounds of 150 that left a torn or foreign file";

  // The killed writers left their temporary files; the next run that takes the folder
  // clears them.
  const auto temporaries = [&dir] {
    int n = 0;
    for (const auto& name : dir.names()) n += platform::DocumentsFolder::isTemporaryName(name);
    return n;
  };
  std::printf("temporary files left by the killed writers: %d\n", temporaries());
  platform::DocumentsFolder next(dir.path());
  ASSERT_TRUE(next.lock());
  EXPECT_EQ(temporaries(), 0);
}

}  // namespace
}  // namespace dn7::game
