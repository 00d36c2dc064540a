#include "browser/display_backend.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "log/log.h"

namespace vorna {

void PreferX11Display() {
  const char* name = g_getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return;
  // Only an X server that answers: a stale $DISPLAY must not keep a Wayland
  // session from starting the client at all.
  Display* probe = XOpenDisplay(name);
  if (probe == nullptr) return;
  XCloseDisplay(probe);
  gdk_set_allowed_backends("x11");
  // The web processes read the screens and the clipboard through GDK too.
  g_setenv("GDK_BACKEND", "x11", TRUE);
}

void NoteDisplayLimits() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || GDK_IS_X11_DISPLAY(display)) return;
  WriteSoftwareLog(
      u"没有可用的 X 显示（XWayland），窗口以 Wayland 显示：主窗口和弹出窗口不能放在指定位置，"
      u"扩展桌面（xrandr）不可用");
}

}  // namespace vorna
