/*
 * Checks the desktop device against the machine the test runs on, and its parsing and decision
 * helpers against fixed inputs. The device id is followed through its file in temporary folders:
 * created, read back, replaced when malformed, and still supplied when it cannot be stored. Memory
 * figures are tested as differences around known allocations, with margins, because the absolute
 * values depend on the process. Time zone and network rules go through free functions that take
 * their input as arguments, or from TZ, so results do not depend on the host's setup.
 */
#include "platform/desktop/desktop_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <array>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <vector>

#include "temp_folder.h"

namespace dn7::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it.
void put(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

// The sink keeps a pointer to this object, so it must outlive whatever logs through it and must
// not be moved meanwhile.
struct Logged {
  std::vector<std::string> lines;
  LogLine sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

// MatchesRegex compares the whole string, so an id with a trailing newline or a 33rd digit does
// not match.
constexpr const char* kIdPattern = "[0-9a-f]{32}";

TEST(DesktopDevice, FactsDescribeThisDesktopAndTheIdIsKeptPerFolder) {
  test::TempFolder tmp;
  // Three levels that do not exist yet: the device has to create the whole chain before it can
  // store the id.
  const auto folder = tmp.path() / "not" / "there" / "yet";
  Logged log;
  DesktopDevice first("1.2.3", folder, log.sink());
  const DeviceFacts& f = first.facts();

  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(f.platformName, "desktop");
  EXPECT_EQ(f.platformVersion, std::string(u.sysname) + " " + u.release);
  EXPECT_EQ(f.architecture, u.machine);
  EXPECT_EQ(f.model, "desktop");
  EXPECT_EQ(f.appVersion, "1.2.3");
  EXPECT_FALSE(f.isSimulator);
  EXPECT_THAT(f.deviceId, MatchesRegex(kIdPattern));
  EXPECT_EQ(slurp(folder / "device_id"), f.deviceId + "\n");
  EXPECT_TRUE(log.lines.empty());

  // A different app version on the same folder must not change the id. It belongs to the folder,
  // not to the build.
  EXPECT_EQ(DesktopDevice("1.2.4", folder).facts().deviceId, f.deviceId) << "kept across runs";
  test::TempFolder other;
  EXPECT_NE(DesktopDevice("1.2.3", other.path()).facts().deviceId, f.deviceId) << "new installation";
}

TEST(DesktopDevice, StoredIdIsReadBackOrReplacedWhenItIsNotAnId) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string stored;
    bool kept;
  };
  // Whitespace around the id is tolerated, but what remains must be exactly 32 lowercase hex
  // digits. A newline after digit 16 is not trimmed, so that value is rejected.
  const std::vector<Case> cases = {
      {good, true},
      {good + "\n", true},
      {"  " + good + " \r\n", true},
      {"", false},
      {"not an id", false},
      {good.substr(1), false},                // 31 digits
      {good + "0", false},                    // 33 digits
      {"0123456789ABCDEF0123456789ABCDEF", false},  // not the form we write
      {"0123456789abcdef0123456789abcdeg", false},
      {good.substr(0, 16) + "\n" + good.substr(16), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored: \"" + c.stored + "\"");
    test::TempFolder tmp;
    put(tmp.path() / "device_id", c.stored);
    Logged log;
    std::string id = desktop::loadOrCreateDeviceId(tmp.path(), log.sink());
    EXPECT_THAT(id, MatchesRegex(kIdPattern));
    if (c.kept) {
      EXPECT_EQ(id, good);
      EXPECT_TRUE(log.lines.empty());
    } else {
      EXPECT_NE(id, good);
      EXPECT_EQ(slurp(tmp.path() / "device_id"), id + "\n");
      // Replacing a stored value is reported once, even for an empty file. Creating an id where no
      // file existed logs nothing.
      EXPECT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(desktop::loadOrCreateDeviceId(tmp.path(), log.sink()), id) << "the new id sticks";
    }
  }
}

TEST(DesktopDevice, UnwritableDataFolderStillGivesAnIdForTheRun) {
  test::TempFolder tmp;
  // A regular file where the folder should be makes storing fail for every user, while a read-only
  // folder would not stop a test run as root.
  const auto notAFolder = tmp.path() / "file";
  put(notAFolder, "x");
  Logged log;
  std::string id = desktop::loadOrCreateDeviceId(notAFolder, log.sink());
  EXPECT_THAT(id, MatchesRegex(kIdPattern));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], HasSubstr("could not store"));
  EXPECT_EQ(slurp(notAFolder), "x");
  // No leftover temporary files next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

TEST(DesktopDevice, ResidentSizeIsReadFromProcStatus) {
  struct Case {
    std::string text;
    std::optional<double> kb;
  };
  // The number counts only from the VmRSS line and only with the unit kB; other Vm lines, a
  // non-number or MB give no value.
  const std::vector<Case> cases = {
      {"Name:\tdn7\nVmPeak:\t  900 kB\nVmSize:\t  800 kB\nVmRSS:\t   12345 kB\nRssAnon:\t 1 kB\n", 12345},
      {"VmRSS: 7 kB", 7},  // last line without a newline
      {"Name:\tdn7\nVmSize:\t 800 kB\n", std::nullopt},
      {"VmRSS:\t abc kB\n", std::nullopt},
      {"VmRSS:\t 12 MB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(desktop::vmRssKb(c.text), c.kb);
  }

  // The live reading follows the process: touching 64 MB more raises it by most of that.
  test::TempFolder tmp;
  DesktopDevice device("1", tmp.path());
  double before = device.memory().systemMemoryKb;
  EXPECT_GT(before, 0);
  std::vector<char> block(64 * 1024 * 1024);
  // Writing to the pages makes them resident; memory that is merely reserved would not show in
  // VmRSS.
  std::memset(block.data(), 1, block.size());
  double after = device.memory().systemMemoryKb;
  // The block is 65536 kB and 49152 kB of growth is enough, which leaves 16 MB for other pages the
  // system takes back meanwhile.
  EXPECT_GT(after - before, 48 * 1024) << before << " -> " << after;
  EXPECT_EQ(block[block.size() / 2], 1);
}

TEST(DesktopDevice, HeapFigureFollowsBigAndSmallAllocations) {
  test::TempFolder tmp;
  DesktopDevice device("1", tmp.path());
  const double before = device.memory().heapInUseKb;
  EXPECT_GT(before, 0);
  {
    // One big block (mapped by itself) and many small ones (from the arenas).
    std::vector<char> big(64 * 1024 * 1024, 1);
    std::vector<std::unique_ptr<std::array<char, 256>>> small;
    // 20000 blocks of 256 bytes are 5000 kB of payload, above the 4096 kB the checks below ask
    // for.
    for (int i = 0; i < 20000; ++i) small.push_back(std::make_unique<std::array<char, 256>>());
    const double withBoth = device.memory().heapInUseKb;
    EXPECT_GT(withBoth - before, 64 * 1024 + 4 * 1024) << before << " -> " << withBoth;
    // Assigning an empty list removes the elements but can leave the capacity; shrink_to_fit is
    // what asks for the 64 MB buffer to be given back.
    big = {};
    big.shrink_to_fit();
    const double smallOnly = device.memory().heapInUseKb;
    EXPECT_LT(smallOnly, withBoth - 60 * 1024) << "the big block's return shows";
    EXPECT_GT(smallOnly - before, 4 * 1024) << before << " -> " << smallOnly;
    // Using the small blocks here keeps them allocated until after the last measurement inside the
    // scope.
    EXPECT_EQ(small[small.size() / 2]->size(), 256u);
  }
  // Both kinds are freed at the end of the scope; 2 MB of slack covers what the process itself
  // still holds.
  EXPECT_LT(device.memory().heapInUseKb, before + 2 * 1024);
}

TEST(DesktopDevice, TimeZoneAbbreviationFollowsTzAndDaylightSaving) {
  struct Case {
    const char* tz;
    std::time_t when;
    std::string expected;
  };
  const std::time_t jan15 = 1768478400;  // 2026-01-15 12:00 UTC
  const std::time_t jul15 = 1784116800;  // 2026-07-15 12:00 UTC
  // POSIX rules written out in full need no zone database. Their offsets count west of UTC, so -8
  // means eight hours ahead. Daylight time runs from the second Sunday in March to the first in
  // November, which puts January in EST and July in EDT.
  const std::vector<Case> cases = {
      {"UTC0", jan15, "UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", jan15, "EST"},
      {"EST5EDT,M3.2.0,M11.1.0", jul15, "EDT"},
      {"<+08>-8", jul15, "+08"},
      {"JST-9", jan15, "JST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    // Set anew for each pass; the tzset after the loop makes the C library read TZ again, so the
    // last case does not linger.
    test::ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(desktop::timeZoneAbbreviationAt(c.when), c.expected);
  }
  ::tzset();
}

TEST(DesktopDevice, NetworkIsConnectedOnlyThroughALiveNonLoopbackInterface) {
  using desktop::InterfaceState;
  const InterfaceState lo{.name = "lo", .up = true, .running = true, .loopback = true, .hasAddress = true};
  const InterfaceState eth{.name = "eth0", .up = true, .running = true, .hasAddress = true};
  const InterfaceState wlan{.name = "wlan0", .up = true, .running = true, .hasAddress = true, .wireless = true};
  // Each copy breaks a single condition, so a failing case names the check that was lost.
  InterfaceState ethDown = eth, ethNoCarrier = eth, ethNoAddress = eth, wlanDown = wlan;
  ethDown.up = false;
  ethNoCarrier.running = false;
  ethNoAddress.hasAddress = false;
  wlanDown.up = false;

  struct Case {
    const char* name;
    std::vector<InterfaceState> interfaces;
    NetworkStatus expected;
  };
  // An interface counts when it is up, running, has an address and is not loopback. Among those, a
  // wireless one gives wifi wherever it stands in the list; otherwise the result is other.
  const std::vector<Case> cases = {
      {"nothing", {}, NetworkStatus::none},
      {"loopback only", {lo}, NetworkStatus::none},
      {"wired", {lo, eth}, NetworkStatus::other},
      {"wired down", {lo, ethDown}, NetworkStatus::none},
      {"cable out", {lo, ethNoCarrier}, NetworkStatus::none},
      {"no address", {lo, ethNoAddress}, NetworkStatus::none},
      {"wireless", {lo, wlan}, NetworkStatus::wifi},
      {"wireless wins over wired", {eth, wlan}, NetworkStatus::wifi},
      {"wireless down, wired up", {wlanDown, eth}, NetworkStatus::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop::classifyNetwork(c.interfaces), c.expected);
  }
}

TEST(DesktopDevice, FreeStorageOfTheDataFolder) {
  test::TempFolder tmp;
  const auto folder = tmp.path() / "data";
  DesktopDevice device("1", folder);
  EXPECT_GT(device.freeStorageMb(), 0);
  EXPECT_EQ(device.batteryLevel(), 1);
  // The device was built while the folder existed, so the 0 afterwards shows that free space is
  // queried on each call and not remembered.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(device.freeStorageMb(), 0) << "unknown when the folder is gone";
}

}  // namespace
}  // namespace dn7::platform
