/*
 * Collects named pictures, gives each a place in one image of fixed size, and saves that image as
 * a PNG beside a JSON list of the frame rectangles. Pictures and aliases gather in entries_ in
 * call order, and that order becomes the frame numbering. Writing runs in steps that build on one
 * another: places first, then alias lookup and layout checks, then drawing, and last the two
 * files. The sheet handed back also carries each frame's pixels, cut from the finished image.
 */
#include "sheets.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace dn7::tools {

namespace {
constexpr int kGap = 2;  // transparent pixels between frames, against filtering bleed

// Rectangles are half-open, so frames that merely touch do not overlap: x 0 with width 10 against
// x 10 tests 10 < 10, which is false.
bool overlaps(const platform::SheetFrame& a, const platform::SheetFrame& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}
}  // namespace

SheetBuilder::SheetBuilder(std::string name, std::string file, int contentWidth,
                           int contentHeight)
    : name_(std::move(name)), file_(std::move(file)), width_(contentWidth),
      height_(contentHeight) {}

void SheetBuilder::add(std::string name, Surface picture, bool trim,
                       std::optional<std::pair<int, int>> at) {
  Entry e;
  e.name = std::move(name);
  e.at = at;
  if (trim) {
    // The four source values are set together, since definitionJson dereferences all of them for a
    // trimmed frame.
    Box box = opaqueBounds(picture);
    e.frame.sourceX = box.x;
    e.frame.sourceY = box.y;
    e.frame.sourceWidth = picture.width();
    e.frame.sourceHeight = picture.height();
    e.picture = crop(picture, box);
  } else {
    e.picture = std::move(picture);
  }
  e.frame.width = e.picture.width();
  e.frame.height = e.picture.height();
  entries_.push_back(std::move(e));
}

void SheetBuilder::alias(std::string name, std::string original) {
  Entry e;
  e.name = std::move(name);
  e.aliasOf = std::move(original);
  entries_.push_back(std::move(e));
}

std::optional<PackedSheet> SheetBuilder::write(Output& out, std::string& error) {
  // Shelf packing for the frames without a fixed place, in frame order.
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  for (Entry& e : entries_) {
    if (!e.aliasOf.empty()) continue;
    if (e.at) {
      e.frame.x = e.at->first;
      e.frame.y = e.at->second;
      continue;
    }
    // With width 100 and three 40x40 frames, the first two land at x 0 and 42; the third would end
    // at 124, so it starts a new shelf at y 42. The shelfX > 0 test keeps a frame wider than the
    // sheet from opening a needless shelf; the bounds check below rejects it.
    if (shelfX > 0 && shelfX + e.frame.width > width_) {
      shelfY += shelfHeight + kGap;
      shelfX = 0;
      shelfHeight = 0;
    }
    e.frame.x = shelfX;
    e.frame.y = shelfY;
    shelfX += e.frame.width + kGap;
    shelfHeight = std::max(shelfHeight, e.frame.height);
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.aliasOf.empty()) {
      // Every picture already has its place, so an alias may come before its original. An alias of
      // an alias, or of itself, is refused, and among equal names the first entry decides.
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& o) { return o.name == e.aliasOf; });
      if (it == entries_.end() || !it->aliasOf.empty()) {
        error = name_ + ": frame " + e.name + " copies unknown frame " + e.aliasOf;
        return std::nullopt;
      }
      e.frame = it->frame;
      continue;
    }
    const auto& f = e.frame;
    if (f.width <= 0 || f.height <= 0) {
      error = name_ + ": frame " + e.name + " is empty";
      return std::nullopt;
    }
    if (f.x < 0 || f.y < 0 || f.x + f.width > width_ || f.y + f.height > height_) {
      error = name_ + ": frame " + e.name + " (" + std::to_string(f.x) + "," +
              std::to_string(f.y) + " " + std::to_string(f.width) + "x" +
              std::to_string(f.height) + ") lies outside " + std::to_string(width_) + "x" +
              std::to_string(height_);
      return std::nullopt;
    }
    // Looking only at earlier entries tests each pair once. Aliases are left out because sharing a
    // rectangle is their purpose.
    for (size_t j = 0; j < i; ++j)
      if (entries_[j].aliasOf.empty() && overlaps(entries_[j].frame, f)) {
        error = name_ + ": frames " + entries_[j].name + " and " + e.name + " overlap";
        return std::nullopt;
      }
  }

  Surface packed(width_, height_);
  {
    Pen cr(packed);
    for (const Entry& e : entries_) {
      if (!e.aliasOf.empty()) continue;
      cairo_set_source_surface(cr, e.picture.get(), e.frame.x, e.frame.y);
      cairo_paint(cr);
    }
  }

  PackedSheet sheet;
  sheet.name = name_;
  sheet.contentWidth = width_;
  sheet.contentHeight = height_;
  for (Entry& e : entries_) {
    PackedFrame pf;
    pf.name = e.name;
    pf.frame = e.frame;
    pf.pixels = crop(packed, Box{e.frame.x, e.frame.y, e.frame.width, e.frame.height});
    sheet.frames.push_back(std::move(pf));
  }
  std::string png = encodePng(packed);
  bool ok = !png.empty() && out.write(file_ + ".png", png);
  // The write call stands left of &&, so the JSON is attempted even when the PNG failed; either
  // failure makes the result empty.
  ok = out.write(file_ + ".json", definitionJson(sheet)) && ok;
  if (!ok) {
    error = name_ + ": could not write " + out.pathOf(file_).string() + ".png/.json";
    return std::nullopt;
  }
  return sheet;
}

std::string definitionJson(const PackedSheet& sheet) {
  using nlohmann::ordered_json;
  ordered_json frames = ordered_json::array();
  ordered_json index = ordered_json::object();
  int number = 1;
  for (const PackedFrame& pf : sheet.frames) {
    const auto& f = pf.frame;
    ordered_json j = {{"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}};
    if (f.trimmed()) {
      j["sourceX"] = *f.sourceX;
      j["sourceY"] = *f.sourceY;
      j["sourceWidth"] = *f.sourceWidth;
      j["sourceHeight"] = *f.sourceHeight;
    }
    frames.push_back(std::move(j));
    // Numbers start at 1 and follow the frames array, so number 1 is its element 0. A repeated
    // name keeps its last number.
    index[pf.name] = number++;
  }
  ordered_json doc = {{"sheet",
                       {{"frames", std::move(frames)},
                        {"sheetContentWidth", sheet.contentWidth},
                        {"sheetContentHeight", sheet.contentHeight}}},
                      {"frameIndex", std::move(index)}};
  return doc.dump(1) + "\n";
}

}  // namespace dn7::tools
