#pragma once
// Where the main window is: the channel endpoint of the product's window class
// and title. Every process and thread that addresses the main window looks it
// up here, afresh for each message.
#include <memory>

#include "platform/window_channel.h"

namespace vorna {

WindowHandle FindMainWindow();

// Binds the main window's endpoint; null when another instance holds it.
std::unique_ptr<WindowChannelListener> ListenAsMainWindow(
    WindowChannelListener::Procedure procedure);

}  // namespace vorna
