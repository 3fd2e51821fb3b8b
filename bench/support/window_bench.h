// What the window benchmarks share: the process's clocks and memory as the kernel
// counts them, and percentiles. Header only: two small programs include it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace dn7::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of the whole process (every thread: a GL rasteriser's workers count too),
// in milliseconds.
inline double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A "Vm...:" line of /proc/<pid>/status in kB ("self" for this process); -1 when unreadable.
inline long statusKb(const std::string& field, const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// The fields of /proc/<pid>/stat after the name, numbered as in proc(5) from 3 on.
inline std::vector<std::string> statFields(const std::string& pid = "self") {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  const auto close = all.rfind(')');  // the name may hold spaces
  if (close == std::string::npos) return out;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  while (rest >> field) out.push_back(field);
  return out;
}

// User plus system CPU of a process (every thread), in milliseconds; -1 when unreadable.
inline double cpuMsOf(const std::string& pid) {
  const auto f = statFields(pid);
  if (f.size() < 13) return -1;  // utime and stime are fields 14 and 15
  const double ticks = std::atof(f[11].c_str()) + std::atof(f[12].c_str());
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Milliseconds since the kernel started this process (exec and loading included), to
// the 10 ms tick of /proc; -1 when unreadable.
inline double msSinceExec() {
  const auto f = statFields();
  if (f.size() < 20) return -1;  // starttime is field 22
  std::ifstream up("/proc/uptime");
  double uptime = 0;
  if (!(up >> uptime)) return -1;
  return uptime * 1000.0 - 1000.0 * std::atof(f[19].c_str()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(
      std::min<double>(static_cast<double>(v.size() - 1), q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace dn7::bench
