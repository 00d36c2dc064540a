/*
 * Checks the window-placement rules computed from screen size: the pop-up bounds read from a
 * window name, the main window's start rectangle, and the loading dialog's animation and position.
 * Every case compares exact integers, so rounding changes show up.
 */
#include <gtest/gtest.h>

#include "browser/loading_dialog.h"
#include "browser/popup_geometry.h"
#include "browser/screen_geometry.h"

namespace vorna {
namespace {

// "no" in any case makes the window captionless, and four numbers follow. Too few or too many
// fields fall back to a centred area of x=w/5, y=h/5, width 3w/5 and height 3h/5. For 1920x1080
// that is 384, 216, 1152, 648. An out-of-range number is clamped to INT_MAX.
TEST(PopupGeometry, NamesAndTheDefaultArea) {
  struct Case {
    const char* name;
    bool captionless;
    Rect bounds;
  } cases[] = {
      {"no_100_50_800_600", true, {100, 50, 800, 600}},
      {"NO_10_10_300_200", true, {10, 10, 300, 200}},
      {"yes_1_2_3_4", false, {1, 2, 3, 4}},
      {"no_1_2_3_4_extra", true, {1, 2, 3, 4}},    // a sixth field is ignored
      {"no_ 7x_-3_12abc_", true, {7, -3, 12, 0}},  // read like strtol
      {"no_1_2_3", false, {384, 216, 1152, 648}},  // three "_": not recognised
      {"no_1_2_3_4_5_6", false, {384, 216, 1152, 648}},
      {"", false, {384, 216, 1152, 648}},
      {"no_99999999999_0_1_1", true, {2147483647, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    PopupGeometry g = PopupGeometryFor(c.name, 1920, 1080);
    EXPECT_EQ(g.captionless, c.captionless) << c.name;
    EXPECT_EQ(g.bounds.x, c.bounds.x) << c.name;
    EXPECT_EQ(g.bounds.y, c.bounds.y) << c.name;
    EXPECT_EQ(g.bounds.width, c.bounds.width) << c.name;
    EXPECT_EQ(g.bounds.height, c.bounds.height) << c.name;
  }
  // 1366/5 truncates to 273, 727/5 to 145, 1366*3/5 to 819 and 727*3/5 to 436.
  PopupGeometry odd = PopupGeometryFor("", 1366, 727);  // truncating arithmetic
  EXPECT_EQ(odd.bounds.x, 273);
  EXPECT_EQ(odd.bounds.y, 145);
  EXPECT_EQ(odd.bounds.width, 819);
  EXPECT_EQ(odd.bounds.height, 436);
}

TEST(StartRect, FollowsTheScreen) {
  // On 1920x1080 the window is a quarter of the width (480) and 90% of the height (972), placed at
  // x 1420 so its right edge stops at 1900.
  Rect r = MainWindowStartRect(1920, 1080);
  EXPECT_EQ(r.x, 1420);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 480);
  EXPECT_EQ(r.height, 972);
  // 767 times 0.9 is 690.3, and it is truncated to 690.
  EXPECT_EQ(MainWindowStartRect(1366, 767).height, 690);  // truncated toward zero
}

TEST(LoadingDialog, SweepsAndWrapsAndSitsAboveTheMiddle) {
  int position = 0, ticks = 0;
  do {
    position = NextLoadingProgress(position);
    ++ticks;
  } while (position != 0 && ticks < 1000);
  // Fifty ticks bring the position from 0 back to 0.
  EXPECT_EQ(ticks, 50);  // five seconds at 100 ms per tick
  int x = 0, y = 0;
  // The dialog is centred horizontally within the window and sits one third of the way down the
  // leftover height.
  LoadingDialogPosition(1420, 0, 480, 972, x, y);
  EXPECT_EQ(x, 1420 + (480 - kLoadingDialogWidth) / 2);
  EXPECT_EQ(y, (972 - kLoadingDialogHeight) / 3);
}

}  // namespace
}  // namespace vorna
