/*
 * Holds the client's command line, start URL and background colour, and owns the engine and window
 * manager. The constructor builds the switch list, reads the start URL and turns an optional
 * colour switch into a packed value. Initialize creates the engine and then a window manager bound
 * to it, only once. Shutdown, also called by the destructor, destroys the window manager before
 * the engine and does nothing before Initialize or a second time.
 */
#include "app/app_context.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "browser/engine_context.h"
#include "browser/engine_settings.h"
#include "browser/window_manager.h"
#include "config/deployment.h"
#include "config/paths.h"

namespace vorna {
namespace {

// Clamps the channel to 0 to 1 and rounds to 0 to 255: 0.5 gives 127.5, which rounds to 128.
unsigned ToByte(double channel) {
  return static_cast<unsigned>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

}  // namespace

AppContext::AppContext(const CommandLine& processCommandLine)
    : commandLine_(ProcessBrowserSwitches(processCommandLine)), mainUrl_(StartUrl()) {
  if (commandLine_.HasSwitch("background-color")) {
    GdkRGBA rgba;
    // A colour that gdk_rgba_parse rejects leaves the default opaque white.
    if (gdk_rgba_parse(&rgba, commandLine_.GetSwitchValue("background-color").c_str()))
      backgroundColor_ = (ToByte(rgba.alpha) << 24) | (ToByte(rgba.red) << 16) |
                         (ToByte(rgba.green) << 8) | ToByte(rgba.blue);
  }
}

AppContext::~AppContext() { Shutdown(); }

void AppContext::Initialize() {
  if (initialized_) return;
  EngineSettings settings =
      PopulateEngineSettings(SystemLanguage(), backgroundColor_, ProgramWriteDirectory());
  // The main loop is always GTK's on the main thread: a multi-threaded
  // message loop has no counterpart and the switch is only recorded.
  engine_ = std::make_unique<EngineContext>(settings, ReadRequestContextRules(commandLine_),
                                            ProgramDirectory(), ProfileFolder(), LoadDeployment());
  // The window manager keeps a raw pointer to the engine, which is why Shutdown resets it first.
  windowManager_ = std::make_unique<WindowManager>([] { gtk_main_quit(); }, engine_.get());
  initialized_ = true;
}

void AppContext::Shutdown() {
  if (!initialized_ || shutDown_) return;
  windowManager_.reset();
  engine_.reset();
  shutDown_ = true;
}

}  // namespace vorna
