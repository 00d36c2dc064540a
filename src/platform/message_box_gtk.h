#pragma once
// Message boxes for code that runs on the main loop's thread and has GTK at
// hand: an owner, an icon, a 取消 button and an answer. The thread-safe box of
// message_box.h is one of these.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace vorna {

// A box with `caption` as its title, `text`, an icon of `type` and the button
// 确定 (the default, Enter); with `withCancel` also 取消. `answer` hears true
// for 确定 and false for 取消, Escape or closing the box. With an owner the
// box is modal to it. Never waits in a nested main loop. Returns the box;
// destroying it yourself answers nothing.
GtkWidget* ShowMessageBox(GtkWindow* owner, const std::string& text, GtkMessageType type,
                          bool withCancel = false, std::function<void(bool)> answer = {},
                          const std::string& caption = kMessageBoxCaption);

}  // namespace vorna
