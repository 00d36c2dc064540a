/*
 * Sets the X11 class hint on a GTK window so each kind of small native window can be told apart;
 * it does nothing on other GDK backends.
 */
#include "browser/native_dialogs.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace vorna {

void SetWindowClass(GtkWidget* window, const char* name, const char* windowClass) {
  gtk_widget_realize(window);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (!GDK_IS_X11_WINDOW(gdkWindow)) return;
  XClassHint hint{const_cast<char*>(name), const_cast<char*>(windowClass)};
  XSetClassHint(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), &hint);
}

}  // namespace vorna
