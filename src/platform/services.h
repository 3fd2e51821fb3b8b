// The services behind the engine: documents folder, resources, HTTP, audio channels,
// local notifications, native alerts, keyboard, web popup, system browser, store
// rating, device facts and ad mediation. Each is a small interface; the backends
// (headless, sdl, curl, houseads) implement them. Every callback of a service is
// delivered on the event thread, one at a time, through the runtime's loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dn7::platform {

// ---------------------------------------------------------------------------
// The outcome of a change in the documents folder. On failure `error` says what failed:
// the step, the file's path and the system's error text.
struct FileResult {
  enum class Status {
    done,
    failed,      // nothing changed: the old file is as it was
    notDurable,  // the change is in place, but the folder sync after it failed, so it
                 // may not survive a power cut
  };
  Status status = Status::failed;
  std::string error{};

  bool ok() const { return status == Status::done; }
  // The new content is under the name (done, or done but not known to be durable).
  bool inPlace() const { return status != Status::failed; }
  explicit operator bool() const { return ok(); }
  static FileResult done() { return {Status::done, {}}; }
  static FileResult failed(std::string error) { return {Status::failed, std::move(error)}; }
};

// Files in the app's documents folder. Names are plain file names ("gameData.json");
// a name with a path separator or ".." is refused (returns nothing / fails).
class Files {
 public:
  virtual ~Files() = default;
  virtual std::optional<std::string> read(const std::string& name) = 0;
  // Atomic: a temporary file in the same folder is written, flushed and renamed over
  // the old one, then the folder is synced. On failure the old file is untouched.
  virtual FileResult writeAtomic(const std::string& name, const std::string& data) = 0;
  virtual bool remove(const std::string& name) = 0;
  virtual bool exists(const std::string& name) = 0;
  // Renames within the folder (used to keep an unreadable file aside).
  virtual FileResult rename(const std::string& from, const std::string& to) = 0;
  // Absolute path of a file in the folder, for logs.
  virtual std::string pathOf(const std::string& name) = 0;
  // Size in bytes of an existing file, so that a reader can refuse a huge one without
  // reading it; nothing when the file cannot be read.
  virtual std::optional<std::uint64_t> size(const std::string& name) {
    auto content = read(name);
    if (!content) return std::nullopt;
    return content->size();
  }
};

// ---------------------------------------------------------------------------
// The app's read-only resources: the pictures, sounds and definition files shipped with
// it. Paths are relative ("images/items/items.json") with "/" between the parts; an
// absolute path, an empty part, "." or ".." is refused (nothing), as is a file over the
// size limit (64 MB).
class Resources {
 public:
  virtual ~Resources() = default;
  virtual std::optional<std::string> read(const std::string& path) = 0;
  static constexpr std::size_t kMaxFileSize = 64u << 20;
  // A relative path of plain parts, as above.
  static bool isResourcePath(const std::string& path);
};

inline bool Resources::isResourcePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// HTTP client. A completion is delivered once per request on the event thread,
// unless the request was cancelled first.
struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url{};
  std::map<std::string, std::string> headers{};
  std::string body{};
  double timeoutSeconds = 30;
};

struct HttpResponse {
  int status = -1;  // -1: no connection, time-out or other transport failure
  bool isError = true;
  std::map<std::string, std::string> headers{};  // names in lower case
  std::string body{};
  std::string errorMessage{};
};

using HttpRequestId = std::uint64_t;

class Http {
 public:
  virtual ~Http() = default;
  virtual HttpRequestId request(HttpRequest request,
                                std::function<void(const HttpResponse&)> onComplete) = 0;
  virtual void cancel(HttpRequestId id) = 0;
};

// ---------------------------------------------------------------------------
// Audio: loaded sounds (decoded whole) and streams, played on 32 numbered channels.
using SoundId = std::uint64_t;  // 0 is "no sound"
inline constexpr int kAudioChannels = 32;

struct PlayOptions {
  int channel = 0;  // 1..32; 0 picks the first free channel
  int loops = 0;    // 0 once, n extra times, -1 until stopped
  std::function<void(bool completed)> onComplete{};  // completed=false when stopped
};

class Audio {
 public:
  virtual ~Audio() = default;
  virtual SoundId loadSound(const std::string& path) = 0;   // 0 when it fails
  virtual SoundId loadStream(const std::string& path) = 0;  // 0 when it fails
  virtual void dispose(SoundId sound) = 0;
  // Returns the channel used, or 0 when nothing plays.
  virtual int play(SoundId sound, const PlayOptions& options) = 0;
  virtual bool isChannelPlaying(int channel) = 0;
  virtual bool isChannelPaused(int channel) = 0;
  virtual void stop(int channel) = 0;  // 0 stops every channel
  virtual void pause(int channel) = 0;
  virtual void resume(int channel) = 0;
  virtual void setVolume(int channel, double volume) = 0;  // 0..1
  virtual double getVolume(int channel) = 0;
  virtual void seek(int channel, double milliseconds) = 0;
  virtual void fadeOut(int channel, double milliseconds) = 0;
  virtual void setMasterVolume(double volume) = 0;
  virtual double masterVolume() = 0;
};

// ---------------------------------------------------------------------------
class Notifications {
 public:
  virtual ~Notifications() = default;
  // Schedules a local notification `seconds` from now; returns its id.
  virtual std::uint64_t schedule(double seconds, const std::string& alertText) = 0;
  virtual void cancelAll() = 0;
};

// ---------------------------------------------------------------------------
// Native alert: the answer is the 1-based index of the chosen button, 0 when dismissed.
class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual void show(const std::string& title, const std::string& message,
                    const std::vector<std::string>& buttons,
                    std::function<void(int buttonIndex)> onAnswer) = 0;
};

// ---------------------------------------------------------------------------
// The keyboard for text entry: a phone's on-screen keyboard, a desktop's text input
// with its input method. The runtime shows it while a text field holds the keyboard
// focus and hides it when none does.
struct KeyboardRequest {
  // Where the text is typed, in content units: the input method opens its window by
  // it, a phone keeps it in sight.
  double x = 0, y = 0, width = 0, height = 0;
  std::string inputType = "default";  // "default", "number", "email", ...
  bool autocorrection = false;
  bool spellChecking = false;
  bool emoji = true;                  // the keyboard offers emoji
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual void show(const KeyboardRequest& request) = 0;
  virtual void hide() = 0;
};

// ---------------------------------------------------------------------------
// Web popup: a page shown over the game in a rectangle of the content area. Before
// every address it is about to load (the first one and every link or redirect after
// it) it asks `beforeLoad`, which returns false to stop that load (the game spots the
// support page's close marker so). A load that fails (no connection, no web engine,
// no display) is reported to `onError` with the address and a short reason, and the
// page stays as it was; the game decides whether to close. Both callbacks run on the
// event thread, never inside show(). One popup at a time: show() replaces an open one.
struct WebPopupOptions {
  // In content units; a zero width or height means the whole content area.
  double x = 0, y = 0, width = 0, height = 0;
  bool hasBackground = true;  // false: the page's own transparent parts show the game
};

struct WebPopupError {
  std::string url{};
  std::string message{};
};

class WebPopup {
 public:
  virtual ~WebPopup() = default;
  virtual void show(const std::string& url, const WebPopupOptions& options,
                    std::function<bool(const std::string& url)> beforeLoad,
                    std::function<void(const WebPopupError& error)> onError) = 0;
  virtual void close() = 0;
  virtual bool isOpen() = 0;
};

class Browser {
 public:
  virtual ~Browser() = default;
  virtual bool openUrl(const std::string& url) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  virtual void showRatingPopup() = 0;
};

// ---------------------------------------------------------------------------
struct DeviceFacts {
  std::string platformName{};     // "desktop", "android", "ios"
  std::string platformVersion{};
  std::string model{};
  std::string manufacturer{};
  std::string appVersion{};
  std::string androidVersionCode{};  // empty where the platform has none
  std::string deviceId{};         // stable per installation
  bool isSimulator = false;
  int androidApiLevel = 0;
  std::string architecture{};
  std::string graphicsVersion{};
  int screenPixelWidth = 0;
  int screenPixelHeight = 0;
  std::vector<std::string> deniedPermissions{};
};

struct MemoryReading {
  double textureMemoryMb = 0;
  double systemMemoryKb = 0;  // the process's resident size
  double heapInUseKb = 0;     // what the process's own allocator has handed out and not had back
};

enum class NetworkStatus { none, wifi, cellular, other };

class Device {
 public:
  virtual ~Device() = default;
  virtual const DeviceFacts& facts() = 0;
  virtual MemoryReading memory() = 0;
  virtual std::string timeZoneAbbreviation() = 0;
  virtual NetworkStatus networkStatus() = 0;
  virtual double batteryLevel() = 0;         // 0..1, 1 when unknown
  virtual double freeStorageMb() = 0;
  virtual double totalStorageMb() { return 0; }  // 0 when unknown
  virtual void keepScreenAwake(bool awake) = 0;
  virtual void setStatusBarHidden(bool hidden) = 0;
};

// ---------------------------------------------------------------------------
// The advertising identifier: whether the user allows tracking, and the id itself
// (nothing when the service has none: tracking off, no service, a desktop).
class AdvertisingId {
 public:
  virtual ~AdvertisingId() = default;
  virtual bool isTrackingEnabled() = 0;
  virtual std::optional<std::string> advertisingId() = 0;
};

// A run-time permission request (newer Android systems). The answer arrives once, on the
// event thread; a platform without such requests answers "granted" at once.
struct PermissionRequest {
  std::string group{};                 // "Storage", ...
  bool critical = false;
  std::string rationaleTitle{}, rationaleText{};
  std::string settingsRedirectTitle{}, settingsRedirectText{};
};

class Permissions {
 public:
  virtual ~Permissions() = default;
  virtual void request(const PermissionRequest& request, std::function<void(bool granted)> onAnswer) = 0;
};

// ---------------------------------------------------------------------------
// Ad mediation. Types: "banner", "interstitial", "rewardedVideo". A service loads ads
// by itself once initialised and reports every step as an event; nothing is
// delivered inside a call.
struct AdEventData {
  // Closed ads: whether a rewarded video ran to its end (absent for other types).
  std::optional<bool> finished{};
};

struct AdEvent {
  // "init", "loaded", "failed", "displayed", "playbackBegan", "clicked",
  // "playbackEnded", "closed", "hidden"
  std::string phase{};
  std::string type{};      // ad type, empty for "init"
  bool isError = false;
  std::string provider{};  // the ad network's name
  std::string response{};  // error text
  std::optional<AdEventData> data{};
};

struct AdOptions {
  std::string appKey{};
  std::vector<std::string> adTypes{};  // the types the game uses
  bool bannerAnimation = false;
  bool testMode = false;
  bool smartBanners = false;
  bool hasUserConsent = false;
  std::vector<std::string> disabledNetworks{};
};

enum class AdAlign { top, bottom };

struct AdShowOptions {
  std::string placement{};          // full-screen ads
  AdAlign yAlign = AdAlign::bottom;  // banners
};

class Ads {
 public:
  virtual ~Ads() = default;
  virtual void init(std::function<void(const AdEvent&)> listener, const AdOptions& options) = 0;
  // Asks for an ad of the type to be fetched now (the service also loads by itself).
  virtual void load(const std::string& type) = 0;
  virtual void show(const std::string& type, const AdShowOptions& options) = 0;
  virtual void hide() = 0;  // hides the banner
  // Whether an ad of the type (for the placement) could be shown right now.
  virtual bool canShow(const std::string& type, const std::string& placement = "") = 0;
  // A full-screen ad is on the screen at this moment (displayed, not yet closed). A
  // service that cannot tell answers false.
  virtual bool isShowingFullScreen() { return false; }
};

// All services of a run. Backends fill every pointer; a test may leave out what it
// does not use. The runtime does not own them.
// A picture of the stage as it is now, saved where the platform keeps screenshots (the
// development simulator's screenshot key). Gives the saved picture's path, which
// newImage and newImageRect accept; nothing when it could not be taken or saved.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual std::optional<std::string> captureScreen() = 0;
};

struct Services {
  Files* files = nullptr;
  Http* http = nullptr;
  Audio* audio = nullptr;
  Notifications* notifications = nullptr;
  Alerts* alerts = nullptr;
  WebPopup* webPopup = nullptr;
  Browser* browser = nullptr;
  Store* store = nullptr;
  Device* device = nullptr;
  Ads* ads = nullptr;
  AdvertisingId* advertising = nullptr;
  Permissions* permissions = nullptr;
  Keyboard* keyboard = nullptr;
  Resources* resources = nullptr;
  ScreenCapture* screenCapture = nullptr;
};

}  // namespace dn7::platform
