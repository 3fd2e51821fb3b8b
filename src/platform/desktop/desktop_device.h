// Device facts and readings of the desktop the game runs on. The facts are read once:
// kernel name and release and machine type from uname, the maker from the firmware
// tables when readable, and a device id that is made once per installation (128 random
// bits as 32 lower-case hex digits) and kept in the data folder given here. There is no
// advertising id and tracking is never allowed. Readings (memory, time zone, network,
// free storage) are taken anew on every call.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/log_line.h"
#include "platform/services.h"

namespace dn7::platform {

class DesktopDevice final : public Device {
 public:
  // `dataFolder` is created when missing; the id lives in its file "device_id".
  DesktopDevice(std::string appVersion, std::filesystem::path dataFolder, LogLine log = {});

  // The window backend knows the screen and the renderer; it fills them in once it has
  // a window (until then they are 0 and "").
  void setDisplay(int pixelWidth, int pixelHeight, std::string graphicsVersion) {
    facts_.screenPixelWidth = pixelWidth;
    facts_.screenPixelHeight = pixelHeight;
    facts_.graphicsVersion = std::move(graphicsVersion);
  }

  const DeviceFacts& facts() override { return facts_; }
  // VmRSS of this process and the allocator's bytes in use; no texture figure.
  MemoryReading memory() override;
  std::string timeZoneAbbreviation() override;
  NetworkStatus networkStatus() override;
  double batteryLevel() override { return 1; }  // desktops report none: "unknown"
  double freeStorageMb() override;              // of the data folder's file system; 0 when unknown
  double totalStorageMb() override;             // the same file system's size
  // The window backend owns the screen saver and there is no status bar: nothing to do.
  void keepScreenAwake(bool) override {}
  void setStatusBarHidden(bool) override {}

 private:
  std::filesystem::path dataFolder_;
  LogLine log_;
  DeviceFacts facts_;
};

// The pieces that read the system, apart so tests can hand them made-up input.
namespace desktop {

inline constexpr std::string_view kDeviceIdFile = "device_id";

// Reads the id kept in `folder`, or makes, stores and returns a new one when the file
// is missing or holds anything but 32 hex digits. When it cannot be stored the new id
// still serves this run (and a line is logged).
std::string loadOrCreateDeviceId(const std::filesystem::path& folder, const LogLine& log);

// The resident size in kB from the text of /proc/self/status.
std::optional<double> vmRssKb(std::string_view procStatus);

// The local time zone's abbreviation at `when`, following TZ as it is now.
std::string timeZoneAbbreviationAt(std::time_t when);

struct InterfaceState {
  std::string name;
  bool up = false;
  bool running = false;  // carrier present
  bool loopback = false;
  bool hasAddress = false;  // an IPv4 or IPv6 address
  bool wireless = false;
};

// Connected when a non-loopback interface is up, running and has an address; wifi
// when one such is wireless, else other.
NetworkStatus classifyNetwork(const std::vector<InterfaceState>& interfaces);

}  // namespace desktop
}  // namespace dn7::platform
