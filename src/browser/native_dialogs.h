#pragma once
// The client's small native windows: the window class that lets each kind be
// told apart; their message boxes come from platform/message_box_gtk.h. None
// of them waits in a nested main loop: the channel and the print feedback keep
// running while one is open.
#include <gtk/gtk.h>

#include "platform/message_box_gtk.h"

namespace vorna {

// Sets WM_CLASS; call before the window is shown.
void SetWindowClass(GtkWidget* window, const char* name, const char* windowClass);

}  // namespace vorna
