#pragma once
// The main window's side of the channel: what it does with each request from
// a renderer or a worker thread, and the page callbacks it runs. This is the
// one dispatcher of the bridge's messages, print messages included.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_channel.h"
#include "telephony/caller_rings.h"
#include "telephony/telephony.h"

namespace vorna {

class PrintQueue;

// What the requests need from the main window and the rest of the process.
class MainWindowActions {
 public:
  virtual ~MainWindowActions() = default;
  // Runs script in the page's main frame; false when there is no page.
  virtual bool RunScriptInMainFrame(const std::string& utf8Script) = 0;
  virtual void SetFullScreen(int mode) = 0;  // 0 leave, 1 enter, 2 toggle
  // Opens the URL in an outside browser: 0 opened, 30 not.
  virtual int64_t OpenUrlOutside(const std::string& utf8Url) = 0;
  virtual PrintQueue& Queue() = 0;
  virtual CallerRing& LandlineRing() { return LandlineCallerRing(); }
  virtual CallerRing& MobileRing() { return MobileCallerRing(); }
  virtual TelephonyRequests& Telephony() { return ProcessTelephony(); }
};

// Handles the bridge's messages; nullopt for any other message.
std::optional<int64_t> HandleMainWindowRequest(const WindowMessage& message,
                                               MainWindowActions& actions);

// Whether the text may be put on an outside browser's command line: a text
// starting with '-' would be read as an option, not a URL.
bool IsSafeBrowserArgument(const std::string& url);

}  // namespace vorna
