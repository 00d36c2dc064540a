#pragma once
// The client's small native windows: message boxes with the caption "提示"
// and the window class that lets each kind of window be told apart. None of
// them waits in a nested main loop: the channel and the print feedback keep
// running while one is open.
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vorna {

// Sets WM_CLASS; call before the window is shown.
void SetWindowClass(GtkWidget* window, const char* name, const char* windowClass);

// A box with the caption "提示", `text`, an icon of `type` and the button
// 确定 (the default, Enter); with `withCancel` also 取消. `answer` hears true
// for 确定 and false for 取消, Escape or closing the box. With an owner the
// box is modal to it. Returns the box; destroying it yourself answers nothing.
GtkWidget* ShowMessageBox(GtkWindow* owner, const std::string& text, GtkMessageType type,
                          bool withCancel = false, std::function<void(bool)> answer = {});

}  // namespace vorna
