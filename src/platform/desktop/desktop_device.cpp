/*
 * Reports facts and readings about a Linux desktop machine from system calls and from files under
 * /proc and /sys. The constructor gathers what stays fixed, including a device id kept in the data
 * folder, while memory, time zone, network and storage are read anew on each call. The methods
 * fetch raw data and leave the parsing and choosing to the functions in the desktop namespace,
 * which take their input as arguments. A failed storage query gives 0, and a failed interface
 * listing counts as no network.
 */
#include "platform/desktop/desktop_device.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <system_error>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime gives this; the compiler does not always ship its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace dn7::platform {

namespace {

// Reads to the end of the stream instead of asking for the size, which /proc files report as 0. A
// file that cannot be opened gives nullopt, an empty one an empty string.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string trimmed(std::string s) {
  // The parameter is unsigned char because std::isspace is undefined for negative values, which a
  // plain char can hold.
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Accepts just the form newDeviceId writes: 16 bytes as 32 lower-case hex digits. An id with
// upper-case digits is refused and so gets replaced.
bool isDeviceId(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string newDeviceId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
  // from where it stopped. If it fails, all 16 bytes are filled from random_device instead.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first: byte 0xA7 becomes "a7".
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

// Temporary file in the same folder, flushed, renamed over the old one, folder synced.
bool writeAtomic(const std::filesystem::path& path, const std::string& data) {
  // The temporary file shares the folder because rename replaces a file atomically only within one
  // file system. mkstemp writes the real name into tmpl, which the later steps use.
  std::string tmpl = (path.parent_path() / (path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name on an empty or partial file.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after an earlier
  // failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last. A failure here is ignored, as the new file is
  // already in place.
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

namespace desktop {

std::string loadOrCreateDeviceId(const std::filesystem::path& folder, const LogLine& log) {
  const auto path = folder / kDeviceIdFile;
  if (auto text = readFile(path)) {
    // The file is written with a line end, which has to go before the length check.
    std::string id = trimmed(*text);
    if (isDeviceId(id)) return id;
    log("device: " + path.string() + " does not hold a device id; making a new one");
  }
  std::string id = newDeviceId();
  std::error_code ec;
  // The error is not looked at here: if the folder is missing, writeAtomic fails and the log tells
  // of it. The new id is returned in either case.
  std::filesystem::create_directories(folder, ec);
  if (!writeAtomic(path, id + "\n"))
    log("device: could not store the device id in " + path.string() + "; it lasts this run only");
  return id;
}

// Finds the resident size in the text of /proc/self/status: a line "VmRSS:", blanks, "12345 kB"
// gives 12345. A missing line, a bad number or another unit gives nullopt, which memory() turns
// into 0.
std::optional<double> vmRssKb(std::string_view status) {
  std::size_t pos = 0;
  while (pos < status.size()) {
    std::size_t end = status.find('\n', pos);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(pos, end - pos);
    pos = end + 1;
    if (line.substr(0, 6) != "VmRSS:") continue;
    line.remove_prefix(6);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // from_chars does not skip leading blanks, hence the stripping above.
    double kb = 0;
    auto [ptr, err] = std::from_chars(line.data(), line.data() + line.size(), kb);
    if (err != std::errc() || ptr == line.data()) return std::nullopt;
    std::string_view unit(ptr, static_cast<std::size_t>(line.data() + line.size() - ptr));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    if (unit != "kB") return std::nullopt;
    return kb;
  }
  return std::nullopt;
}

std::string timeZoneAbbreviationAt(std::time_t when) {
  ::tzset();  // localtime_r alone keeps whatever TZ was when the process first looked
  std::tm local{};
  if (!::localtime_r(&when, &local)) return "";
  char buf[64];
  // strftime returns 0 when the name does not fit, so the result is then empty.
  std::size_t n = std::strftime(buf, sizeof buf, "%Z", &local);
  return std::string(buf, n);
}

NetworkStatus classifyNetwork(const std::vector<InterfaceState>& interfaces) {
  bool connected = false;
  for (const auto& i : interfaces) {
    if (i.loopback || !i.up || !i.running || !i.hasAddress) continue;
    // One usable wireless interface decides the result wherever it stands in the list, so a live
    // cable and live wifi together give wifi.
    if (i.wireless) return NetworkStatus::wifi;
    connected = true;
  }
  return connected ? NetworkStatus::other : NetworkStatus::none;
}

}  // namespace desktop

DesktopDevice::DesktopDevice(std::string appVersion, std::filesystem::path dataFolder, LogLine log)
    : dataFolder_(std::move(dataFolder)), log_(logOrStderr(std::move(log))) {
  // With an error_code, a folder that cannot be made does not throw out of the constructor.
  std::error_code ec;
  std::filesystem::create_directories(dataFolder_, ec);

  facts_.platformName = "desktop";
  facts_.model = "desktop";
  facts_.appVersion = std::move(appVersion);
  utsname u{};
  if (::uname(&u) == 0) {
    facts_.platformVersion = std::string(u.sysname) + " " + u.release;
    facts_.architecture = u.machine;
  }
  if (auto vendor = readFile("/sys/class/dmi/id/sys_vendor")) facts_.manufacturer = trimmed(*vendor);
  facts_.deviceId = desktop::loadOrCreateDeviceId(dataFolder_, log_);
  facts_.isSimulator = false;
}

MemoryReading DesktopDevice::memory() {
  MemoryReading r;
  if (auto status = readFile("/proc/self/status"))
    r.systemMemoryKb = desktop::vmRssKb(*status).value_or(0);
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's allocator stands in for the C library's, which then sees nothing.
  r.heapInUseKb = static_cast<double>(__sanitizer_get_current_allocated_bytes()) / 1024;
#else
  // Chunks in the arenas plus the large blocks the allocator maps one by one: a big
  // buffer is still the game's heap, though it lives outside the arenas.
  const struct mallinfo2 heap = ::mallinfo2();
  r.heapInUseKb = static_cast<double>(heap.uordblks + heap.hblkhd) / 1024;
#endif
  return r;
}

std::string DesktopDevice::timeZoneAbbreviation() { return desktop::timeZoneAbbreviationAt(std::time(nullptr)); }

NetworkStatus DesktopDevice::networkStatus() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return NetworkStatus::none;
  // getifaddrs lists an interface once per address, so the entries are merged by name and a flag
  // or address seen on one of them counts for the interface.
  std::map<std::string, desktop::InterfaceState> byName;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    auto& s = byName[a->ifa_name];
    s.name = a->ifa_name;
    s.up = s.up || (a->ifa_flags & IFF_UP);
    s.running = s.running || (a->ifa_flags & IFF_RUNNING);
    s.loopback = s.loopback || (a->ifa_flags & IFF_LOOPBACK);
    // ifa_addr may be null, and link-level entries carry no IP address, so only IPv4 and IPv6
    // count.
    if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
      s.hasAddress = true;
  }
  ::freeifaddrs(list);
  std::vector<desktop::InterfaceState> states;
  for (auto& [name, s] : byName) {
    std::error_code ec;
    // The kernel shows this folder for wireless interfaces. With the error_code a failed lookup
    // means false instead of an exception.
    s.wireless = std::filesystem::exists("/sys/class/net/" + name + "/wireless", ec);
    states.push_back(s);
  }
  return desktop::classifyNetwork(states);
}

double DesktopDevice::freeStorageMb() {
  struct statvfs fs {};
  if (::statvfs(dataFolder_.c_str(), &fs) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Converting before
  // multiplying avoids integer overflow: 262144 blocks of 4096 bytes give 1024.
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) / (1024.0 * 1024.0);
}

double DesktopDevice::totalStorageMb() {
  struct statvfs fs {};
  if (::statvfs(dataFolder_.c_str(), &fs) != 0) return 0;
  // f_blocks includes blocks reserved for the system, so total minus free can be more than the
  // files take up.
  return static_cast<double>(fs.f_blocks) * static_cast<double>(fs.f_frsize) / (1024.0 * 1024.0);
}

}  // namespace dn7::platform
