// The tests' virtual display must take a new client at any moment, also right
// after its last client left: the desktop tests start one client after another.
#include <gtest/gtest.h>

#include <cstdlib>

// After GoogleTest: Xlib's macros (None, Bool) clash with it.
#include <X11/Xlib.h>

namespace {

TEST(VirtualDisplay, ANewClientConnectsRightAfterTheLastOneLeft) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the tests' virtual display";
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      ++refused;
      continue;
    }
    XSync(display, False);
    XCloseDisplay(display);
  }
  EXPECT_EQ(refused, 0);
}

}  // namespace
