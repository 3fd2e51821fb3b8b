// `utility`: number and clock formatting, URL escaping, text helpers, the game-zone
// clock, record files in the documents folder, image fitting, the free-spins badge and
// the network check. One instance lives in the Game context; the pure helpers are
// static so that code without a context (tools, tests) can use them too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/game_zone_clock.h"
#include "game/core/store_context.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "platform/services.h"

namespace dn7::game {

// The text form of a number as the game shows it: whole numbers without a fraction
// ("1000"), others with up to 14 significant digits ("1234.5").
std::string numberText(double value);

// App-wide: digits and minus signs of the value's text form, read as a whole number.
// "1,234" -> 1234, "50fs" -> 50, "12.5" -> 125; nothing when what is left is empty or
// has a minus sign anywhere but in front ("5-").
std::optional<double> stringToNumber(std::string_view text);
std::optional<double> stringToNumber(double value);
// A JSON value from an answer or a file: texts and numbers as above, anything else
// (null, records, lists, booleans) gives nothing.
std::optional<double> stringToNumber(const nlohmann::json& value);

// The free-spins badge of the machine screen: a group with its count label.
struct FreeSpinsBadge {
  std::shared_ptr<platform::Group> group;
  std::shared_ptr<platform::Text> count;
  void updateText(const std::string& text) const;
};

// What the utility needs from the run. Everything may be left out by a test that does
// not use it; the operations that need a missing piece say so below.
struct UtilityContext {
  platform::Files* files = nullptr;                 // record files
  std::function<double()> wallClock;                // seconds since the epoch (UTC)
  std::string deviceModel;                          // "iPad", "iPhone", "iPod touch", ...
  bool isSimulator = false;
  std::function<platform::NetworkStatus()> networkStatus;
  platform::Runtime* runtime = nullptr;             // display, timers, keys
  // Sends "hide" on the debugger channel (the screenshot key of the simulator).
  std::function<void()> hideDebugger;
  // Problems with record files (kept aside, not saved): an always-seen console line,
  // and the analytics event "Error" ("log" on analyticsListener).
  std::function<void(const std::string& line)> report;
  std::function<void(const std::string& eventName, const std::map<std::string, std::string>& params)> logEvent;
};

class Utility {
 public:
  explicit Utility(UtilityContext context);
  Utility(const Utility&) = delete;
  Utility& operator=(const Utility&) = delete;

  // --- formatting --------------------------------------------------------------
  static std::string comma_value(double amount);
  static std::string comma_value(std::string_view amount);
  // Half up: floor(val * 10^decimal + 0.5) / 10^decimal; without decimals to a whole.
  static double round(double val, std::optional<int> decimal = std::nullopt);
  // Thousands separators and exactly `decimal` digits; the sign is never shown.
  static std::optional<std::string> number_format(double amount, int decimal = 2);
  static std::optional<std::string> number_format(std::string_view amount, int decimal = 2);
  static common::ClockRecord secondsToClock(double seconds) { return common::secondsToClock(seconds); }

  // The game-zone date of the wall clock now.
  common::GameZoneDate getTimezoneTime() const;

  // --- texts -------------------------------------------------------------------
  // Line feeds become CR LF, every byte but ASCII letters, digits and spaces becomes
  // %XX (upper case), spaces become "+".
  static std::optional<std::string> escape(const std::optional<std::string>& str);
  // Plain-text split, empty pieces kept; nothing for an empty delimiter.
  static std::optional<std::vector<std::string>> explode(std::string_view div, std::string_view str);
  // `needle` is a regular expression (ECMAScript); `replace` is inserted as it is.
  // Returns the new text and the number of replacements; a bad pattern changes nothing.
  static std::pair<std::string, int> str_replace(const std::string& needle, const std::string& replace,
                                                 const std::string& haystack);
  static std::string firstToUpper(std::string strToChange);

  bool isIpad() const { return context_.deviceModel == "iPad"; }

  // --- record files: the Base64 of the record's JSON text, written atomically -----
  // Nothing given writes the JSON null. False when nothing was written: the write
  // failed (reported once, with the error), the record would be too large or too deep
  // to load again, or a file that loadTable could not keep aside is still in the way.
  bool saveTable(const std::optional<nlohmann::json>& table, const std::string& filename);
  // The same for a record already in its JSON text (a large record kept as text pieces
  // need not be parsed and printed again for every save).
  bool saveTableText(std::string_view jsonText, const std::string& filename);
  // Plain JSON or Base64 of JSON; nothing for a missing file, unusable content or
  // null. A file that exists but cannot be used (cannot be read, over the size limit,
  // neither form, nested too deeply) is kept aside as "<filename>.unreadable" so the
  // owner's defaults do not overwrite it; while it cannot be moved, saveTable does not
  // write that file.
  std::optional<nlohmann::json> loadTable(const std::string& filename);
  // Keeps a readable record file aside as "<filename>.<suffix>" before its owner writes
  // over what it could not use (`why` goes on the console); until it could be moved,
  // saveTable does not write that file.
  void keepTableAside(const std::string& filename, const std::string& suffix, const std::string& why);
  // The decoding half of loadTable, for a file's content (within the depth limit).
  static std::optional<nlohmann::json> decodeTable(std::string_view content);

  // --- display (need `runtime`) ---------------------------------------------------
  void fitImage(platform::DisplayObject& object, double fitWidth, double fitHeight, bool enlarge) const;
  FreeSpinsBadge createFreeSpinsRemainingPopup(const std::string& text1, const std::string& text2,
                                               int freeSpins);
  // Creates a text the way every screen of the game does: the default font when none
  // is named, and 5 ms later the device-model correction (iPad: size - 2, 3 down;
  // iPhone and iPod touch: size - 2, 2 up), unless the text was removed by then.
  std::shared_ptr<platform::Text> newText(platform::Group* parent, platform::Display::TextOptions options);
  // The positional form: text, position, font ("" for the default) and size.
  std::shared_ptr<platform::Text> newText(platform::Group* parent, const std::string& text, double x, double y,
                                          const std::string& font, double fontSize);

  bool hasNetwork() const;

  // The app's default fonts.
  static constexpr const char* kDefaultFont = "Arial-Rounded";
  static constexpr const char* kDefaultBoldFont = "Arial Rounded MT Bold";

  // The app-wide effects of loading the utility that need the runtime: in the
  // development simulator, the screenshot key ("s" released: the debug panel is
  // closed, the screen captured and saved by the platform, and the capture shown over
  // the screen: a white flash fading in 300 ms, the picture shrinking to 0.6 in 300 ms,
  // then after 250 ms flying to (50, 100) at 0.2 and fading in 500 ms, then removed;
  // the key goes on to other handlers). The Game calls these.
  void installAppEffects();
  void removeAppEffects();
  static constexpr double kCaptureFlashMs = 300;
  static constexpr double kCaptureShrinkMs = 300;
  static constexpr double kCapturePauseMs = 250;
  static constexpr double kCaptureFlightMs = 500;

  const UtilityContext& context() const { return context_; }

 private:
  StoreFile& recordFile(const std::string& filename);
  void showCapture(const std::string& path);

  UtilityContext context_;
  std::uint64_t screenshotKeyListener_ = 0;
  std::map<std::string, StoreFile> recordFiles_;
};

}  // namespace dn7::game
