/*
 * Connects window messages to bridge requests and watches printers. Creating InstalledBridge
 * installs a static handler on MainWindow. Each message then gets a fresh WindowActions that wraps
 * the target window and passes it to HandleMainWindowRequest. Destroying the bridge removes the
 * handler, so the object must outlive the main loop.
 */
#include "bridge/host/main_window_bridge.h"

#include <gio/gio.h>

#include "bridge/host/main_window_requests.h"
#include "bridge/host/print_requests.h"
#include "browser/main_window.h"
#include "platform/usb_printers.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"

namespace vorna {
namespace {

bool LaunchChromiumFamily(const std::string& url) {
  // A URL starting with '-' would be read as a browser option, so it is refused before any browser
  // is tried.
  if (!IsSafeBrowserArgument(url)) return false;
  // Browsers are tried in ChromiumFamilyBrowsers order. A name missing from PATH or failing to
  // spawn moves on to the next, and the first one that starts wins.
  for (const std::string& name : ChromiumFamilyBrowsers()) {
    gchar* program = g_find_program_in_path(name.c_str());
    if (!program) continue;
    gchar* argv[] = {program, const_cast<gchar*>(url.c_str()), nullptr};
    gboolean started =
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    g_free(program);
    if (started) return true;
  }
  return false;
}

class WindowActions : public MainWindowActions {
 public:
  explicit WindowActions(MainWindow& window) : window_(window) {}
  bool RunScriptInMainFrame(const std::string& utf8Script) override {
    if (!window_.WebView()) return false;
    window_.RunScriptInMainFrame(utf8Script);
    return true;
  }
  void SetFullScreen(int mode) override { window_.SetFullScreen(mode); }
  int64_t OpenUrlOutside(const std::string& utf8Url) override {
    if (LaunchChromiumFamily(utf8Url)) return kOpenUrlOpened;
    // This falls back to the desktop's default handler for the URI; an empty URL goes straight to
    // failure.
    if (!utf8Url.empty() && g_app_info_launch_default_for_uri(utf8Url.c_str(), nullptr, nullptr))
      return kOpenUrlOpened;
    return kOpenUrlFailed;
  }
  PrintQueue& Queue() override { return ThePrintQueue(); }

 private:
  MainWindow& window_;
};

class InstalledBridge : public MainWindowBridge {
 public:
  InstalledBridge() {
    // The handler is static on MainWindow, so only one bridge can be installed at a time.
    MainWindow::SetBridgeHandler([](MainWindow& window, const WindowMessage& message) {
      WindowActions actions(window);
      return HandleMainWindowRequest(message, actions);
    });
    // Each printer arriving or leaving reruns the device-change handling on the shared print
    // queue.
    printers_ =
        PrinterWatch::Create([](PrinterChange) { HandlePrinterDeviceChange(ThePrintQueue()); });
  }
  ~InstalledBridge() override { MainWindow::SetBridgeHandler(nullptr); }

 private:
  std::unique_ptr<PrinterWatch> printers_;
};

}  // namespace

std::vector<std::string> ChromiumFamilyBrowsers() {
  return {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"};
}

std::unique_ptr<MainWindowBridge> InstallMainWindowBridge() {
  return std::make_unique<InstalledBridge>();
}

}  // namespace vorna
