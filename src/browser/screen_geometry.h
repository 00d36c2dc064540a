#pragma once
// Rectangles on the screen: where the main window starts and how large the
// primary screen is. MainWindowStartRect needs no display; the others ask GDK.
#include <gdk/gdk.h>

namespace vorna {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Outer top-left at (screen width - 500, 0); client area 480 x 90% of the height.
Rect MainWindowStartRect(int screenWidth, int screenHeight);

// The primary screen's whole area, or its work area (without panels).
GdkRectangle PrimaryScreenArea(bool workAreaOnly = false);
// The main window's start rectangle on the primary screen.
Rect PrimaryScreenStartRect();

}  // namespace vorna
