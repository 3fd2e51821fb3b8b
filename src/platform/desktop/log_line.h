// Where the desktop services write their one-line reports. The program passes its own
// log; without one, lines go to stderr.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace dn7::platform {

using LogLine = std::function<void(const std::string& line)>;

inline LogLine logOrStderr(LogLine log) {
  if (log) return log;
  return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

}  // namespace dn7::platform
