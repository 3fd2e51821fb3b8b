// The scroll view and the text field drawn by the window backend under a virtual X
// server: a list scrolled part-way, cut at its viewport, and a focused field with a
// selection and typed text. The picture is kept as widgets.png beside the test for
// people to look at.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_app.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/text_field.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::platform::sdl {
namespace {

using pixels::Picture;
using pixels::Rgb;

const Rgb kBackground{26, 26, 26}, kListBack{0, 0, 102}, kRed{204, 0, 0}, kGreen{0, 153, 0}, kWhite{255, 255, 255},
    kSelection{140, 184, 255};

TEST(WidgetsWindow, AScrolledListIsCutAtItsViewportAndAFocusedFieldShowsItsTextAndSelection) {
  DN7_SKIP_WITHOUT_DISPLAY();
  WindowOptions options;
  options.audio = false;
  options.fontAliases = {{"Arial", {"Liberation Sans", false}}};
  options.screenshotFile = std::string(DN7_TEST_SHOT_DIR) + "/widgets.png";
  options.frames = 3;
  std::shared_ptr<ScrollView> list;
  std::shared_ptr<TextField> field;
  ASSERT_EQ(runWindow(options, {},
                      [&](Runtime& rt) {
                        Display& d = rt.display();
                        d.newRect(nullptr, 240, 400, 480, 800)->fill = Paint::solid({26 / 255.f, 26 / 255.f, 26 / 255.f, 1});
                        // x 40..440, y 100..400 on the screen.
                        list = ScrollView::create(rt, nullptr,
                                                  {.left = 40, .top = 100, .width = 400, .height = 300,
                                                   .background = Paint::solid({0, 0, 0.4f, 1})});
                        for (int i = 0; i < 20; ++i) {
                          // Rows 360 wide: the list's own background shows at their sides.
                          auto row = d.newRect(list.get(), 200, i * 50 + 25, 360, 46);
                          row->fill = i % 2 ? Paint::solid({0, 0.6f, 0, 1}) : Paint::solid({0.8f, 0, 0, 1});
                          d.newText(list.get(), {.text = "Player " + std::to_string(i + 1), .font = "Arial",
                                                 .fontSize = 22, .x = 200, .y = i * 50.0 + 25});
                        }
                        list->scrollToPosition(-125);  // row 2 is cut in half by the top edge
                        field = TextField::create(rt, nullptr,
                                                  {.x = 240, .y = 600, .width = 300, .height = 44, .font = "Arial",
                                                   .fontSize = 24, .text = "Hkmkyz62512"});
                        rt.setKeyboardFocus(field);
                        field->setSelection(0, 5);
                      }),
            0);
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
  } probes[] = {
      {"row 2's lower half at the viewport's top", 60, 110, kRed},
      {"row 3", 60, 160, kGreen},
      {"the list's background beside a row", 45, 160, kListBack},
      {"above the viewport: row 2's upper half is cut", 60, 95, kBackground},
      {"below the viewport: row 8 is cut", 60, 410, kBackground},
      {"left of the viewport", 30, 200, kBackground},
      {"the field's white beyond its text", 380, 600, kWhite},
  };
  for (const Probe& p : probes) {
    EXPECT_LE(shot.at(p.x, p.y).distance(p.expected), 30) << p.what << ": " << pixels::str(shot.at(p.x, p.y));
  }
  // Row labels are drawn inside the viewport only: no white text pixels above or below it.
  EXPECT_GT(shot.countNear(kWhite, 40, 100, 440, 400), 200);
  EXPECT_EQ(shot.countNear(kWhite, 40, 60, 440, 100), 0);
  EXPECT_EQ(shot.countNear(kWhite, 40, 400, 440, 440), 0);
  // The selected first five characters sit on the highlight; the text is dark on white.
  EXPECT_GT(shot.countNear(kSelection, 90, 578, 240, 622), 300);
  EXPECT_GT(shot.countNear({0, 0, 0}, 90, 578, 390, 622, 120), 100);
  // The scroll bar along the viewport's right edge: 60 % grey over the dark blue.
  EXPECT_GT(shot.countNear({77, 77, 117}, 430, 100, 440, 400, 40), 50);
}

}  // namespace
}  // namespace dn7::platform::sdl
