/*
 * Computes the main window's start rectangle and reads the primary monitor's area from GDK.
 */
#include "browser/screen_geometry.h"

namespace vorna {

Rect MainWindowStartRect(int screenWidth, int screenHeight) {
  // Example: a 1920 x 1080 screen gives x 1420, width 480, height 972; the fraction is truncated.
  return Rect{screenWidth - 500, 0, 480, static_cast<int>(screenHeight * 0.9)};
}

GdkRectangle PrimaryScreenArea(bool workAreaOnly) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  // Used when no display or monitor exists.
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor && workAreaOnly)
    gdk_monitor_get_workarea(monitor, &area);
  else if (monitor)
    gdk_monitor_get_geometry(monitor, &area);
  return area;
}

Rect PrimaryScreenStartRect() {
  GdkRectangle area = PrimaryScreenArea();
  return MainWindowStartRect(area.width, area.height);
}

}  // namespace vorna
