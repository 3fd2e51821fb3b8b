/*
 * Turns the JSON text of a sheet definition into frame rectangles and a map from names to frame
 * numbers, checking values before they are stored. Unless the text cannot be read, both load
 * overloads end in parse, which hands the document to a Reader. The first fault stops the reading,
 * is reported as one line and leaves the caller with an empty definition, so a half-read sheet
 * never gets out.
 */
#include "game/machine/image_sheets.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace dn7::game {

namespace {

using nlohmann::json;

// A whole number that fits an int, or nothing.
std::optional<int> wholeNumber(const json& object, const char* key) {
  auto it = object.find(key);
  // A value written as 12.0 is refused too, because the parser stores it as a floating-point
  // number.
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // The parser keeps non-negative integers as unsigned. Read as signed, one beyond the 64-bit
  // signed range would turn negative, so this kind gets its own upper bound.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  auto v = it->get<std::int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(v);
}

// Checks return fail(...) directly: false travels up to parse while the reason waits in fault.
struct Reader {
  std::string fault;

  bool fail(std::string why) {
    if (fault.empty()) fault = std::move(why);
    return false;
  }

  bool frame(const json& j, size_t number, int contentWidth, int contentHeight,
             platform::SheetFrame& out) {
    const std::string where = "frame " + std::to_string(number);
    if (!j.is_object()) return fail(where + " is not an object");
    auto x = wholeNumber(j, "x"), y = wholeNumber(j, "y");
    auto w = wholeNumber(j, "width"), h = wholeNumber(j, "height");
    if (!x || !y || !w || !h) return fail(where + " lacks a whole x, y, width or height");
    if (*x < 0 || *y < 0 || *w <= 0 || *h <= 0) return fail(where + " has a negative or empty rectangle");
    // Subtracting from the content size avoids an overflow that x + width could cause. With a
    // content width of 512, a frame 100 wide may start at 412 but not at 413.
    if (*x > contentWidth - *w || *y > contentHeight - *h)
      return fail(where + " lies outside the content size");
    out.x = *x;
    out.y = *y;
    out.width = *w;
    out.height = *h;
    const char* trimKeys[4] = {"sourceX", "sourceY", "sourceWidth", "sourceHeight"};
    int present = 0;
    // Trimming is all or nothing: no key means an untrimmed frame, and one to three keys are a
    // fault, as is a key whose value is not a whole number.
    for (const char* k : trimKeys) present += j.contains(k) ? 1 : 0;
    if (present == 0) return true;
    auto sx = wholeNumber(j, "sourceX"), sy = wholeNumber(j, "sourceY");
    auto sw = wholeNumber(j, "sourceWidth"), sh = wholeNumber(j, "sourceHeight");
    if (present != 4 || !sx || !sy || !sw || !sh)
      return fail(where + " has only part of its trimming (sourceX, sourceY, sourceWidth, sourceHeight)");
    // A frame 60 wide cut from a picture 75 wide may have sourceX 0 to 15. A sourceWidth of 50
    // makes the limit -10, which no accepted sourceX can meet.
    if (*sx < 0 || *sy < 0 || *sx > *sw - *w || *sy > *sh - *h)
      return fail(where + " is trimmed from a smaller picture than itself");
    out.sourceX = sx;
    out.sourceY = sy;
    out.sourceWidth = sw;
    out.sourceHeight = sh;
    return true;
  }

  bool definition(const json& doc, platform::SheetOptions& sheet,
                  std::map<std::string, int, std::less<>>& index) {
    if (!doc.is_object()) return fail("is not a JSON object");
    auto s = doc.find("sheet");
    if (s == doc.end() || !s->is_object()) return fail("has no \"sheet\" record");
    auto cw = wholeNumber(*s, "sheetContentWidth"), ch = wholeNumber(*s, "sheetContentHeight");
    if (!cw || !ch || *cw <= 0 || *ch <= 0)
      return fail("has no positive sheetContentWidth and sheetContentHeight");
    auto frames = s->find("frames");
    if (frames == s->end() || !frames->is_array() || frames->empty())
      return fail("has no frames");
    sheet.sheetContentWidth = *cw;
    sheet.sheetContentHeight = *ch;
    // Frames are read before the names, because the range check on names needs the final frame
    // count.
    for (size_t i = 0; i < frames->size(); ++i) {
      platform::SheetFrame f;
      if (!frame((*frames)[i], i + 1, *cw, *ch, f)) return false;
      sheet.frames.push_back(f);
    }
    auto names = doc.find("frameIndex");
    if (names == doc.end() || !names->is_object()) return fail("has no \"frameIndex\" map");
    for (const auto& [name, value] : names->items()) {
      if (!value.is_number_integer()) return fail("names \"" + name + "\" without a frame number");
      auto n = value.get<std::int64_t>();
      // Numbers start at 1: with 12 frames, 0 and 13 are both refused.
      if (n < 1 || n > static_cast<std::int64_t>(sheet.frames.size()))
        return fail("names \"" + name + "\" frame " + std::to_string(n) + " of " +
                    std::to_string(sheet.frames.size()));
      index.emplace(name, static_cast<int>(n));
    }
    return true;
  }
};

void report(const SheetLog& log, std::string_view source, std::string_view fault) {
  std::string line = "image sheet " + std::string(source) + " " + std::string(fault) +
                     "; using an empty sheet";
  // Calling an empty std::function throws, so a missing log is tested for first.
  if (log) log(line);
}

}  // namespace

ImageSheetDefinition ImageSheetDefinition::load(platform::Resources& resources, std::string_view path,
                                                const SheetLog& log) {
  const std::optional<std::string> text = resources.read(std::string(path));
  if (!text) {
    report(log, path, "cannot be read");
    return {};
  }
  return parse(*text, path, log);
}

ImageSheetDefinition ImageSheetDefinition::load(platform::Resources* resources, std::string_view path,
                                                const SheetLog& log) {
  if (!resources) {
    report(log, path, "cannot be read (no resources)");
    return {};
  }
  return load(*resources, path, log);
}

ImageSheetDefinition ImageSheetDefinition::parse(std::string_view text, std::string_view source,
                                                 const SheetLog& log) {
  // With exceptions off, a syntax error comes back as a discarded value.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    report(log, source, "is not valid JSON");
    return {};
  }
  ImageSheetDefinition d;
  Reader reader;
  if (!reader.definition(doc, d.sheet_, d.frameIndex_)) {
    report(log, source, reader.fault);
    // d may already hold frames read before the fault, so a fresh definition is returned instead.
    return {};
  }
  return d;
}

std::optional<int> ImageSheetDefinition::getFrameIndex(std::string_view name) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto it = frameIndex_.find(name);
  if (it == frameIndex_.end()) return std::nullopt;
  return it->second;
}

}  // namespace dn7::game
