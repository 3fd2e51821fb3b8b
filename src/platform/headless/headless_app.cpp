/*
 * Runs the engine's runtime on virtual time, with text sizes worked out from fixed character
 * proportions, image sizes from PNG headers, and files kept in memory, in a folder or by the
 * caller. The constructor hands the runtime its services, and file changes reach the chosen store
 * through a wrapper that tells hooks first. Callbacks scheduled with after() wait in one map until
 * deliverDue() posts them to the runtime's queue. Input methods queue their events and settle at
 * the present moment, while advance() moves time through frames and deliveries. The outcome is
 * read back from the display tree, as visible texts or as JSON.
 */
#include "platform/headless/headless_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files/documents_folder.h"

namespace dn7::platform::headless {

// --- Text metrics ----------------------------------------------------------------------

namespace {
// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9 and
// counts as 1. Malformed text is not detected.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Keeps empty parts, so n separators give n + 1 parts and "" gives one empty part. measure()
// relies on this: blank lines still take up height and repeated spaces keep their width.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}
}  // namespace

// With characters 10 wide, "aa bbb c" wrapped at 60 puts "aa bbb" on the first line (6 characters,
// exactly 60). Adding " c" would make 80, so it starts a second line. The result is 60 wide and
// two lines high.
TextMeasurer::Size HeadlessTextMeasurer::measure(const std::string& text, const std::string&, double fontSize,
                                                 double wrapWidth) {
  const double charW = kCharWidth * fontSize;
  std::size_t lines = 0;
  double widest = 0;
  for (const std::string& line : split(text, '\n')) {
    // A wrap width of zero or less means no wrapping: only the line breaks in the text count.
    if (wrapWidth <= 0) {
      ++lines;
      widest = std::max(widest, static_cast<double>(codePoints(line)) * charW);
      continue;
    }
    // Greedy wrap between words; a word wider than the wrap width gets a line alone.
    std::size_t current = 0;  // characters on the line being filled
    // Tells "no word yet" from a first word of length 0, which a leading space gives. Testing
    // current == 0 instead would lose that space's width.
    bool open = false;
    for (const std::string& word : split(line, ' ')) {
      const std::size_t w = codePoints(word);
      // The small slack in the fit test below keeps a line that fits exactly from wrapping because
      // of floating-point rounding.
      if (!open) {
        current = w;
        open = true;
      } else if (static_cast<double>(current + 1 + w) * charW <= wrapWidth + 1e-9) {
        current += 1 + w;
      } else {
        ++lines;
        widest = std::max(widest, static_cast<double>(current) * charW);
        current = w;
      }
    }
    // The loop closes a line only when the next word overflows it, so the last one is counted
    // here. An empty line also gets its height this way.
    ++lines;
    widest = std::max(widest, static_cast<double>(current) * charW);
  }
  return Size{widest, static_cast<double>(std::max<std::size_t>(lines, 1)) * kLineHeight * fontSize};
}

// --- PNG sizes -------------------------------------------------------------------------

std::optional<ImageInfo::Size> PngImageInfo::parsePngHeader(const std::string& b) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 24 bytes are the signature (8), the first chunk's length (4) and type (4), then width (4)
  // and height (4). Every fixed offset below relies on this check.
  if (b.size() < 24) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    if (static_cast<unsigned char>(b[static_cast<std::size_t>(i)]) != sig[i]) return std::nullopt;
  }
  if (b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  // Reads a big-endian number: 00 00 01 40 gives 320. The unsigned cast stops bytes from 0x80 up
  // being sign-extended and spoiling the higher bits.
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  const std::uint32_t w = be32(16), h = be32(20);
  // A PNG's dimensions are at most 2^31 - 1; zero is not allowed.
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
  // The range check above is what makes these casts to int lossless.
  return Size{static_cast<int>(w), static_cast<int>(h)};
}

// Remembers the answer for each path as given, failures included: a file that can't be opened or
// parsed gets the default size, and later calls return that without looking at the disk again.
ImageInfo::Size PngImageInfo::imageSize(const std::string& path) {
  auto it = sizes_.find(path);
  if (it != sizes_.end()) return it->second;
  Size size;
  std::ifstream in(dir_.empty() ? path : dir_ + "/" + path, std::ios::binary);
  if (in) {
    std::string head(24, '\0');
    in.read(head.data(), 24);
    // Cuts the buffer to what was really read, so a shorter file fails the parser's length check
    // instead of being parsed with zero padding.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (auto s = parsePngHeader(head)) size = *s;
  }
  sizes_[path] = size;
  return size;
}

// --- Files -----------------------------------------------------------------------------

bool InMemoryFiles::isPlainName(const std::string& name) {
  // Keeps names within one flat folder. ".." is refused anywhere in the name, so "a..b" is turned
  // down as well as "../a", while "a.json" passes.
  return !name.empty() && name != "." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::optional<std::string> InMemoryFiles::read(const std::string& name) {
  if (!isPlainName(name)) return std::nullopt;
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

// Both refusals come before the map is touched, so a failed write leaves the earlier contents as
// they were.
FileResult InMemoryFiles::writeAtomic(const std::string& name, const std::string& data) {
  if (!isPlainName(name)) return FileResult::failed("not a plain file name: \"" + name + "\"");
  if (failWrites) return FileResult::failed("could not write " + pathOf(name) + ": failing on purpose");
  files[name] = data;
  return FileResult::done();
}

bool InMemoryFiles::remove(const std::string& name) { return isPlainName(name) && files.erase(name) > 0; }

bool InMemoryFiles::exists(const std::string& name) { return isPlainName(name) && files.count(name) > 0; }

// Replaces an existing target without complaint; a missing source changes nothing.
FileResult InMemoryFiles::rename(const std::string& from, const std::string& to) {
  if (!isPlainName(from) || !isPlainName(to)) return FileResult::failed("not a plain file name");
  auto it = files.find(from);
  if (it == files.end()) return FileResult::failed("could not rename " + pathOf(from) + ": no such file");
  // The data is taken out and the old entry erased before the new one is stored. In this order,
  // renaming a file to its own name keeps it; erasing last would delete it.
  std::string data = std::move(it->second);
  files.erase(it);
  files[to] = std::move(data);
  return FileResult::done();
}

TempFolder::TempFolder() {
  // mkdtemp() writes the chosen name over the X's, so it needs a writable string. On failure path_
  // stays empty, which the destructor takes as nothing to remove.
  std::string pattern = (std::filesystem::temp_directory_path() / "dn7-docs-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  // The error_code overload reports failure without throwing filesystem errors, which must not
  // escape a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// --- HeadlessApp -----------------------------------------------------------------------

std::optional<std::string> HeadlessResources::read(const std::string& path) {
  if (!isResourcePath(path)) return std::nullopt;
  // Files held in memory hide those of the same path in the folder.
  auto it = files_.find(path);
  if (it != files_.end()) return it->second;
  return folder_.read(path);
}

// The documents folder as the runtime sees it: every change is told before it is made.
class HeadlessApp::ObservedFiles : public Files {
 public:
  explicit ObservedFiles(HeadlessApp& app) : app_(app) {}
  std::optional<std::string> read(const std::string& name) override { return app_.files_->read(name); }
  FileResult writeAtomic(const std::string& name, const std::string& data) override {
    // The change points at the caller's data rather than copying it, so a hook that needs the
    // contents after it returns must copy them.
    const FileChange change{FileChange::Kind::write, name, {}, &data};
    before(change);
    FileResult r = app_.files_->writeAtomic(name, data);
    // The hook has already heard of this change, so a failure is reported with the same change for
    // it to match up.
    if (!r.inPlace()) failed(change, r.error);
    return r;
  }
  bool remove(const std::string& name) override {
    const FileChange change{FileChange::Kind::remove, name};
    before(change);
    // remove() gives only a bool, so the error is a fixed text. With the in-memory files, removing
    // a name that doesn't exist is reported this way too.
    const bool removed = app_.files_->remove(name);
    if (!removed) failed(change, "not removed");
    return removed;
  }
  bool exists(const std::string& name) override { return app_.files_->exists(name); }
  FileResult rename(const std::string& from, const std::string& to) override {
    const FileChange change{FileChange::Kind::rename, from, to};
    before(change);
    FileResult r = app_.files_->rename(from, to);
    if (!r.inPlace()) failed(change, r.error);
    return r;
  }
  std::string pathOf(const std::string& name) override { return app_.files_->pathOf(name); }
  std::optional<std::uint64_t> size(const std::string& name) override { return app_.files_->size(name); }

 private:
  void before(const FileChange& change) {
    if (app_.onFileChange) app_.onFileChange(change);
  }
  void failed(const FileChange& change, const std::string& error) {
    if (app_.onFileChangeFailed) app_.onFileChangeFailed(change, error);
  }
  HeadlessApp& app_;
};

HeadlessApp::HeadlessApp(HeadlessOptions options) : images_(options.resourceDir), resources_(options.resourceDir) {
  // An explicit store wins over a documents folder, and memory is the fallback. The explicit one
  // is not owned here and must outlive the app.
  if (options.files) {
    files_ = options.files;
  } else if (!options.documentsDir.empty()) {
    ownedFiles_ = std::make_unique<DocumentsFolder>(options.documentsDir);
    files_ = ownedFiles_.get();
  } else {
    ownedFiles_ = std::make_unique<InMemoryFiles>();
    files_ = ownedFiles_.get();
  }
  observed_ = std::make_unique<ObservedFiles>(*this);
  // Only the built-in fakes get the limit; a service passed in through the options keeps its own
  // settings.
  http_.historyLimit = audio_.historyLimit = notifications_.historyLimit = ads_.historyLimit = options.historyLimit;

  RuntimeConfig config;
  config.contentWidth = options.contentWidth;
  config.contentHeight = options.contentHeight;
  config.resourceDir = options.resourceDir;
  config.displayName = options.displayName;
  config.showError = options.showError ? options.showError : [](const std::string& message) {
    std::fprintf(stderr, "Runtime error: %s\n", message.c_str());
  };
  Services services;
  services.files = observed_.get();
  services.http = options.http ? options.http : &http_;
  services.audio = &audio_;
  services.notifications = &notifications_;
  services.alerts = &alerts_;
  services.webPopup = &webPopup_;
  services.browser = &browser_;
  services.store = &store_;
  services.device = &device_;
  services.ads = options.ads ? options.ads : &ads_;
  services.advertising = &advertising_;
  services.permissions = &permissions_;
  services.keyboard = &keyboard_;
  services.resources = &resources_;
  services.screenCapture = &screenCapture_;
  // Gives the captured path the content's size, cut to whole units, so the picture can be shown
  // though no file was written. Width and height are captured by value because the options end
  // with the constructor.
  screenCapture_.onCapture = [this, w = options.contentWidth, h = options.contentHeight](const std::string& path) {
    images_.setSize(path, static_cast<int>(w), static_cast<int>(h));
  };
  runtime_ = std::make_unique<Runtime>(std::move(config), services, measurer_, images_);
  runtime_->setWallClock(options.wallClock);
}

HeadlessApp::~HeadlessApp() {
  // Waiting callbacks go first, while whatever they captured from the runtime still exists. The
  // runtime goes next, before the member services it holds pointers to are destroyed.
  deliveries_.clear();
  runtime_.reset();
}

// Worked out from the index rather than by adding up steps, so rounding doesn't build up: at 60
// fps, frame 3 is at 50 ms.
double HeadlessApp::frameTime(std::uint64_t index) const {
  return static_cast<double>(index) * 1000.0 / runtime_->config().fps;
}

// Only stores the callback, even for a zero delay, so it never runs inside the caller. Negative
// delays count as zero.
std::uint64_t HeadlessApp::after(double delayMs, std::function<void()> fn) {
  const std::uint64_t id = nextDelivery_++;
  deliveries_[id] = Delivery{now() + std::max(0.0, delayMs), std::move(fn)};
  return id;
}

// Does nothing for an unknown id, or for a delivery already posted to the runtime's queue.
void HeadlessApp::cancel(std::uint64_t id) { deliveries_.erase(id); }

// The map is ordered by id, not by due time, hence the full scan. Empty when nothing waits.
std::optional<double> HeadlessApp::nextDelivery() const {
  std::optional<double> best;
  for (const auto& [id, d] : deliveries_) {
    if (!best || d.due < *best) best = d.due;
  }
  return best;
}

void HeadlessApp::deliverDue(double t) {
  // Completions go through the runtime's queue like a real backend's, in due order.
  for (int pass = 0; pass < 100000; ++pass) {
    // Each pass collects afresh, so a callback that schedules another with no delay gets it
    // delivered at the same t. The limit on passes ends a chain that would renew itself for ever.
    std::vector<std::pair<double, std::uint64_t>> due;
    for (const auto& [id, d] : deliveries_) {
      if (d.due <= t) due.emplace_back(d.due, id);
    }
    if (due.empty()) return;
    // Equal times fall back to the id, the order of asking: (5, id 7), (3, id 9), (5, id 2) are
    // delivered as 9, 2, 7.
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
      runtime_->post(std::move(deliveries_[id].fn));
      deliveries_.erase(id);
    }
    runtime_->advanceClockTo(t);
  }
}

// Handles queued input at the present time, then what is due now. In this order, a zero-delay
// answer to something the input caused arrives within the same call.
void HeadlessApp::settle() {
  runtime_->advanceClockTo(now());
  deliverDue(now());
}

// Goes from event to event up to the target. At 60 fps from time 0, with a delivery due at 10 ms,
// advance(20) delivers at 10, runs frame 1 at 16.67 and leaves the clock at 20.
void HeadlessApp::advance(double ms) {
  const double target = now() + std::max(0.0, ms);
  for (;;) {
    const double nextFrame = frameTime(frameIndex_ + 1);
    const std::optional<double> delivery = nextDelivery();
    // A delivery due at the very time of a frame goes first, so that frame already sees its
    // effects.
    if (delivery && *delivery <= std::min(nextFrame, target)) {
      runtime_->advanceClockTo(*delivery);
      deliverDue(*delivery);
      continue;
    }
    // The rest is shorter than a frame: only the clock moves. frameIndex_ stays, so the next call
    // continues on the same frame grid.
    if (nextFrame > target) {
      runtime_->advanceClockTo(target);
      return;
    }
    if (runtime_->isIdle()) {
      // No frame before the next timer or delivery would change anything: skip them.
      double until = target;
      if (auto t = runtime_->timers().nextDue()) until = std::min(until, *t);
      if (delivery) until = std::min(until, *delivery);
      // Skipping needs at least one frame strictly before the next event; a frame that falls on it
      // must run normally.
      if (until > nextFrame) {
        // The last frame strictly before `until`. For 100 ms at 60 fps the floor gives 6, but
        // frame 6 is at 100 itself, so it steps back to 5 (83.33 ms) and frame 6 runs as usual.
        auto last = static_cast<std::uint64_t>(std::floor(until * runtime_->config().fps / 1000.0));
        while (last > frameIndex_ && frameTime(last) >= until) --last;
        if (last > frameIndex_) {
          runtime_->advanceClockTo(frameTime(last));
          // The count is taken from the old frameIndex_, so that may only be updated afterwards.
          runtime_->skipFrames(last - frameIndex_, frameTime(last));
          frameIndex_ = last;
          continue;
        }
      }
    }
    runtime_->advanceTo(nextFrame);
    ++frameIndex_;
  }
}

// The caller must pass the same id for all phases of one touch.
void HeadlessApp::touch(TouchPhase phase, double x, double y, std::uint64_t touchId) {
  runtime_->queueTouch(phase, x, y, touchId);
  settle();
}

// Both phases are queued before settling, so the tap begins and ends at one virtual moment with no
// frame between. A new id keeps successive taps apart.
void HeadlessApp::tap(double x, double y) {
  const std::uint64_t id = nextTouchId_++;
  runtime_->queueTouch(TouchPhase::began, x, y, id);
  runtime_->queueTouch(TouchPhase::ended, x, y, id);
  settle();
}

void HeadlessApp::key(const std::string& keyName) {
  runtime_->queueKey(KeyPhase::down, keyName);
  runtime_->queueKey(KeyPhase::up, keyName);
  settle();
}

void HeadlessApp::typeText(const std::string& utf8) {
  runtime_->queueTextInput(TextInputEvent{.composing = false, .text = utf8});
  settle();
}

void HeadlessApp::compose(const std::string& utf8, int cursor) {
  runtime_->queueTextInput(TextInputEvent{.composing = true, .text = utf8, .cursor = cursor});
  settle();
}

void HeadlessApp::system(SystemEventType type) {
  runtime_->queueSystem(type);
  settle();
}

Ref HeadlessApp::findByName(const std::string& name) const { return runtime_->stage()->findByName(name); }

namespace {
// A hidden or removed group ends the walk for its whole subtree. Transparency is tested on the
// text itself through its effective alpha. Texts come out in child order, depth first.
void collectTexts(const DisplayObject& o, std::vector<std::string>& out) {
  if (o.isRemoved() || !o.isVisible) return;
  if (o.kind() == ObjectKind::text && o.effectiveAlpha() > 0) out.push_back(static_cast<const Text&>(o).text());
  if (o.kind() == ObjectKind::group) {
    for (const Ref& c : static_cast<const Group&>(o).children()) collectTexts(*c, out);
  }
}

// Rounds to three decimals to keep dumps steady: 1.23456 gives 1.235, and -0.0001 gives 0.
double r3(double v) {
  const double r = std::round(v * 1000) / 1000;
  return r == 0 ? 0 : r;  // no "-0"
}

// Scale and rotation are written only when they differ from the default, so a missing key means 1
// or 0. Alpha is the object's own, and fully transparent children are still listed, unlike in
// collectTexts().
nlohmann::json objectJson(const DisplayObject& o) {
  nlohmann::json j;
  j["kind"] = toString(o.kind());
  j["name"] = o.name;
  j["x"] = r3(o.x);
  j["y"] = r3(o.y);
  const Bounds b = o.contentBounds();
  j["bounds"] = {r3(b.xMin), r3(b.yMin), r3(b.xMax), r3(b.yMax)};
  j["alpha"] = r3(o.alpha);
  if (o.xScale != 1 || o.yScale != 1) j["scale"] = {r3(o.xScale), r3(o.yScale)};
  if (o.rotation != 0) j["rotation"] = r3(o.rotation);
  if (o.kind() == ObjectKind::text) j["text"] = static_cast<const Text&>(o).text();
  if (o.kind() == ObjectKind::emitter) j["particles"] = static_cast<const Emitter&>(o).particles().size();
  if (o.kind() == ObjectKind::group) {
    // A clipped group's bounds are its clip, in content units like every bound here.
    if (static_cast<const Group&>(o).clip) j["clipped"] = true;
    // Made an array explicitly so that a group without visible children dumps [] rather than null.
    nlohmann::json kids = nlohmann::json::array();
    for (const Ref& c : static_cast<const Group&>(o).children()) {
      if (!c->isRemoved() && c->isVisible) kids.push_back(objectJson(*c));
    }
    j["children"] = std::move(kids);
  }
  return j;
}
}  // namespace

std::vector<std::string> HeadlessApp::visibleTexts() const {
  std::vector<std::string> out;
  collectTexts(*runtime_->stage(), out);
  return out;
}

nlohmann::json HeadlessApp::dumpTree() const { return objectJson(*runtime_->stage()); }

}  // namespace dn7::platform::headless
