// The headless backend: a Runtime on a virtual clock with recording fakes for every
// service, input injection in content coordinates and display-tree queries. Every
// test of the engine and the game runs on it, and so does `diamondnudge --headless`.
//
// Time moves only through advance(): frames fall every 1000/60 ms of virtual time,
// timers fire at their exact due times between frames, and when nothing is animating
// the clock jumps straight to the next due timer, so hours of virtual time are cheap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/resource_folder.h"
#include "platform/headless/fake_services.h"
#include "platform/runtime.h"

namespace dn7::platform::headless {

// Deterministic text metrics: every character (code point) is 0.55 font sizes wide,
// a line is 1.2 font sizes high; wrapping breaks between words.
class HeadlessTextMeasurer : public TextMeasurer {
 public:
  Size measure(const std::string& text, const std::string& font, double fontSize, double wrapWidth) override;
  static constexpr double kCharWidth = 0.55;
  static constexpr double kLineHeight = 1.2;
};

// Image sizes read from the PNG header (IHDR) under the resource folder; sizes can also
// be set by a test for files that do not exist.
class PngImageInfo : public ImageInfo {
 public:
  explicit PngImageInfo(std::string resourceDir) : dir_(std::move(resourceDir)) {}
  Size imageSize(const std::string& path) override;
  void setSize(const std::string& path, int width, int height) { sizes_[path] = Size{width, height}; }
  // Reads the size from PNG bytes; nothing when they are not a PNG.
  static std::optional<Size> parsePngHeader(const std::string& bytes);

 private:
  std::string dir_;
  std::map<std::string, Size> sizes_;
};

// An in-memory documents folder, with the same name rules as the real one.
class InMemoryFiles : public Files {
 public:
  std::optional<std::string> read(const std::string& name) override;
  FileResult writeAtomic(const std::string& name, const std::string& data) override;
  bool remove(const std::string& name) override;
  bool exists(const std::string& name) override;
  FileResult rename(const std::string& from, const std::string& to) override;
  std::string pathOf(const std::string& name) override { return "/memory/" + name; }
  static bool isPlainName(const std::string& name);

  std::map<std::string, std::string> files{};
  bool failWrites = false;
};

// The resources of a headless run: files put in memory by a test first, then the
// resource folder (when there is one).
class HeadlessResources : public Resources {
 public:
  explicit HeadlessResources(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> read(const std::string& path) override;
  void put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }

 private:
  ResourceFolder folder_;
  std::map<std::string, std::string> files_;
};

// A fresh folder under the system's temporary folder, removed with everything in it
// when this goes out of scope: one per test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A change of the documents folder as the game asks for it (HeadlessApp::onFileChange).
struct FileChange {
  enum class Kind { write, remove, rename };
  Kind kind = Kind::write;
  std::string name{};                 // the file written or removed, or renamed from
  std::string to{};                   // rename: the new name
  const std::string* data = nullptr;  // write: the new content
};

struct HeadlessOptions {
  double contentWidth = 480;
  double contentHeight = 800;
  std::string resourceDir{};    // where images/... are looked up
  std::string documentsDir{};   // "" keeps the documents in memory
  Files* files = nullptr;     // overrides documentsDir when set (not owned)
  Ads* ads = nullptr;         // another ad service in place of ads() (not owned)
  Http* http = nullptr;       // another HTTP client in place of http(), such as the real
                              // one in the wire tests (not owned; http() stays the fake)
  double wallClock = 1767225600;  // seconds since the epoch at time 0
  std::string displayName{};      // the app's name, as the game gives it
  // How unhandled errors are shown; default: one line on standard error.
  std::function<void(const std::string&)> showError{};
  // The recording fakes (HTTP, audio, notifications, ads) keep only their latest
  // records, between this many and twice as many, instead of all of them (0), so a
  // long session (the program, a soak) does not grow.
  std::size_t historyLimit = 0;
};

class HeadlessApp : public HeadlessClock {
 public:
  explicit HeadlessApp(HeadlessOptions options = {});
  ~HeadlessApp() override;
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  Runtime& runtime() { return *runtime_; }
  Display& display() { return runtime_->display(); }

  // Moves virtual time forward by `ms`, delivering everything due on the way.
  void advance(double ms);
  double now() const override { return runtime_->getTimer(); }
  double wallClock() const override { return runtime_->wallClock(); }
  void setWallClock(double secondsSinceEpoch) { runtime_->setWallClock(secondsSinceEpoch); }

  // Input, delivered at once at the current virtual time (with whatever it causes
  // that is due now).
  void touch(TouchPhase phase, double x, double y, std::uint64_t touchId = 1);
  void tap(double x, double y);  // began and ended at one point, a new touch id
  void key(const std::string& keyName);  // down then up
  // Typed text for the keyboard focus (UTF-8), and the input method's composition.
  void typeText(const std::string& utf8);
  void compose(const std::string& utf8, int cursor);
  void system(SystemEventType type);

  // The top-most object of that name anywhere under the stage (shown or not).
  Ref findByName(const std::string& name) const;
  // Texts of every shown, non-transparent text object, bottom to top.
  std::vector<std::string> visibleTexts() const;
  // Every shown object: kind, name, x, y, content bounds, alpha, text, children.
  nlohmann::json dumpTree() const;

  FakeHttp& http() { return http_; }
  FakeAudio& audio() { return audio_; }
  FakeNotifications& notifications() { return notifications_; }
  FakeAlerts& alerts() { return alerts_; }
  FakeWebPopup& webPopup() { return webPopup_; }
  FakeBrowser& browser() { return browser_; }
  FakeStore& store() { return store_; }
  FakeDevice& device() { return device_; }
  FakeAds& ads() { return ads_; }
  FakeAdvertisingId& advertising() { return advertising_; }
  FakePermissions& permissions() { return permissions_; }
  FakeKeyboard& keyboard() { return keyboard_; }
  FakeScreenCapture& screenCapture() { return screenCapture_; }
  Files& files() { return *files_; }
  HeadlessTextMeasurer& measurer() { return measurer_; }
  // Told of every change the game asks of the documents folder before it is made, and
  // again when it failed; changes made through files() directly are not told.
  std::function<void(const FileChange&)> onFileChange;
  std::function<void(const FileChange&, const std::string& error)> onFileChangeFailed;
  PngImageInfo& images() { return images_; }
  HeadlessResources& resources() { return resources_; }

  // HeadlessClock
  std::uint64_t after(double delayMs, std::function<void()> fn) override;
  void cancel(std::uint64_t id) override;

 private:
  struct Delivery {
    double due;
    std::function<void()> fn{};
  };
  std::optional<double> nextDelivery() const;
  void deliverDue(double now);
  void settle();  // delivers what is queued and due at the current time
  double frameTime(std::uint64_t index) const;
  class ObservedFiles;

  HeadlessTextMeasurer measurer_;
  PngImageInfo images_;
  HeadlessResources resources_;
  std::unique_ptr<Files> ownedFiles_;
  Files* files_ = nullptr;
  FakeHttp http_{*this};
  FakeAudio audio_{*this};
  FakeNotifications notifications_{*this};
  FakeAlerts alerts_{*this};
  FakeWebPopup webPopup_{*this};
  FakeBrowser browser_;
  FakeStore store_;
  FakeDevice device_;
  FakeAds ads_{*this};
  FakeAdvertisingId advertising_;
  FakePermissions permissions_{*this};
  FakeKeyboard keyboard_;
  FakeScreenCapture screenCapture_;
  std::map<std::uint64_t, Delivery> deliveries_;  // by id: ids grow, so ties keep their order
  std::uint64_t nextDelivery_ = 1;
  std::uint64_t frameIndex_ = 0;  // frames 1..frameIndex_ are behind us
  std::uint64_t nextTouchId_ = 1000;
  std::unique_ptr<ObservedFiles> observed_;  // what the runtime's files are
  std::unique_ptr<Runtime> runtime_;  // last: destroyed first
};

}  // namespace dn7::platform::headless
