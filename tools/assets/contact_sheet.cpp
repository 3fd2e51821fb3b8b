// The review page: every frame of every sheet on a checkerboard with its name.
#include <algorithm>

#include "art.h"

namespace dn7::tools {

// Works in two passes, since the page height must be known before the surface can be created: the
// first assigns positions, the second draws. Titles and cells hold pointers into `sheets`, which
// stays unchanged throughout.
bool makeContactSheet(Output& out, const std::vector<PackedSheet>& sheets, std::string& error) {
  const int pageWidth = 1400, pad = 10, label = 16, titleHeight = 34;
  struct Cell {
    const PackedFrame* frame;
    int x, y, w, h;
  };
  std::vector<std::pair<const PackedSheet*, int>> titles;
  std::vector<Cell> cells;
  int y = pad;
  for (const PackedSheet& sheet : sheets) {
    titles.emplace_back(&sheet, y);
    y += titleHeight;
    int x = pad, rowHeight = 0;
    for (const PackedFrame& f : sheet.frames) {
      // The minimum of 60 leaves narrow frames some room for the name underneath.
      int w = std::max(f.frame.displayWidth(), 60), h = f.frame.displayHeight() + label;
      // Wraps when the cell would cross the right margin at 1390. Cells 200 wide start at 10, 220
      // and so on, so six fit in a row.
      if (x + w > pageWidth - pad) {
        x = pad;
        y += rowHeight + pad;
        rowHeight = 0;
      }
      cells.push_back(Cell{&f, x, y, w, h});
      x += w + pad;
      rowHeight = std::max(rowHeight, h);
    }
    // The last row never wrapped, so its height is added here.
    y += rowHeight + 2 * pad;
  }
  Surface page(pageWidth, y);
  Pen cr(page);
  setColor(cr, hex(0x3b3b46));
  cairo_paint(cr);
  for (const auto& [sheet, ty] : titles) {
    std::string title = sheet->name + "  (" + std::to_string(sheet->frames.size()) +
                        " frames, " + std::to_string(sheet->contentWidth) + " x " +
                        std::to_string(sheet->contentHeight) + ")";
    selectFont(cr, "native.systemFontBold", 18);
    setColor(cr, hex(0xffe08a));
    cairo_move_to(cr, pad, ty + 22);
    cairo_show_text(cr, title.c_str());
  }
  for (const Cell& c : cells) {
    const platform::SheetFrame& f = c.frame->frame;
    int dw = f.displayWidth(), dh = f.displayHeight();
    // Checkerboard shows the untrimmed box; the picture sits at its source offset.
    for (int cy = 0; cy < dh; cy += 8)
      for (int cx = 0; cx < dw; cx += 8) {
        setColor(cr, ((cx + cy) / 8) % 2 ? hex(0x9a9aa6) : hex(0xc8c8d2));
        // Clips the last tiles to the frame: a width of 20 gives tiles of 8, 8 and 4.
        cairo_rectangle(cr, c.x + cx, c.y + cy, std::min(8, dw - cx), std::min(8, dh - cy));
        cairo_fill(cr);
      }
    cairo_set_source_surface(cr, c.frame->pixels.get(), c.x + f.sourceX.value_or(0),
                             c.y + f.sourceY.value_or(0));
    cairo_paint(cr);
    selectFont(cr, "native.systemFont", 12);
    setColor(cr, hex(0xffffff));
    // Text is placed by its baseline, 12 down in the 16-pixel label strip.
    cairo_move_to(cr, c.x, c.y + dh + 12);
    cairo_show_text(cr, c.frame->name.c_str());
  }
  std::string png = encodePng(page);
  // An empty string means encoding failed, and then nothing is written.
  if (png.empty() || !out.write("images/contact_sheet.png", png)) {
    error = "could not write the contact sheet";
    return false;
  }
  return true;
}

}  // namespace dn7::tools
