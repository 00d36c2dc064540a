/*
 * Finding and binding the main window's endpoint both use kWindowClass with MainWindowTitle(), so
 * a sender reaches what the listener binds.
 */
#include "platform/main_window_address.h"

#include "config/deployment.h"

namespace vorna {

WindowHandle FindMainWindow() { return FindWindowByClassAndTitle(kWindowClass, MainWindowTitle()); }

std::unique_ptr<WindowChannelListener> ListenAsMainWindow(
    WindowChannelListener::Procedure procedure) {
  return WindowChannelListener::Create(kWindowClass, MainWindowTitle(), std::move(procedure));
}

}  // namespace vorna
