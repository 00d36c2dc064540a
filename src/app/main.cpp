// The client's entry point: single instance, start-up, main loop, shutdown.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "app/app_context.h"
#include "app/startup.h"
#include "bridge/host/main_window_bridge.h"
#include "browser/display_backend.h"
#include "browser/engine_settings.h"
#include "browser/main_window.h"
#include "browser/screen_geometry.h"
#include "browser/window_manager.h"
#include "config/deployment.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"
#include "net/network_library.h"
#include "platform/main_window_address.h"
#include "platform/window_messages.h"
#include "printing/print_thread.h"
#include "telephony/telephony.h"

namespace {

// How long a start waits for an instance that is closing to finish.
constexpr gint64 kClosingInstanceWait = gint64{60} * G_USEC_PER_SEC;
constexpr gulong kClosingInstancePoll = gulong{100} * 1000;

// Asks the running instance to come to the front; true when it did.
bool ActivateRunningInstance() {
  vorna::WindowHandle running = vorna::FindMainWindow();
  return running &&
         vorna::SendWindowMessage(running, vorna::kChannelActivate, 0, 0) == vorna::kActivated;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages for the main window arrive here; the window binds its identity
  // before anything else starts so that two racing starts cannot both win.
  // Messages go to the first browser window still open, as a lookup by
  // class and title would find it.
  std::unique_ptr<vorna::AppContext> context;
  auto procedure = [&context](const vorna::WindowMessage& m) {
    // The host-name check leaves the machine to the first page until it has
    // loaded.
    if (m.message == vorna::kWmCommand && (m.wParam & 0xFFFF) == vorna::kCommandPageLoaded)
      vorna::NetworkLibrary::Instance().FirstPageLoaded();
    vorna::WindowManager* windows = context ? context->GetWindowManager() : nullptr;
    vorna::MainWindow* target = windows ? windows->ChannelWindow() : nullptr;
    return target ? target->HandleMessage(m) : int64_t{0};
  };
  // An instance that holds the identity but has no window to bring forward is
  // closing (saving cookies, tidying up): wait for it to go, then start, so a
  // quick close-and-start never ends with nothing on the screen.
  std::unique_ptr<vorna::WindowChannelListener> channel;
  const gint64 deadline = g_get_monotonic_time() + kClosingInstanceWait;
  for (;;) {
    if (ActivateRunningInstance()) return 0;
    channel = vorna::ListenAsMainWindow(procedure);
    if (channel) break;
    if (g_get_monotonic_time() > deadline) {
      std::fputs("vorna-client: another instance holds the main window and does not answer\n",
                 stderr);
      return 1;
    }
    g_usleep(kClosingInstancePoll);
  }
  // Right after the single-instance check: its thread opens libcurl and
  // checks the host names once the first page has loaded, or a second after
  // this at the latest, if that page cannot load.
  vorna::NetworkLibrary::Instance();

  vorna::InstallEngineLogWriter(vorna::LogFolder() + "errorLog.txt");
  vorna::HandleClearCacheRequest();

  vorna::CommandLine commandLine(argc, argv);
  g_set_prgname(vorna::kWindowClass);
  gdk_set_program_class(vorna::kWindowClass);
  vorna::PreferX11Display();  // XWayland on a Wayland session, for window placement
  if (!gtk_init_check(&argc, &argv)) {
    vorna::WriteSoftwareLog(u"无法连接到显示服务器");
    std::fputs("vorna-client: cannot open display: set DISPLAY or start from a desktop session\n",
               stderr);
    return 1;
  }
  vorna::NoteDisplayLimits();
  // The desktop's icon for our windows, once the package has put it in the theme.
  gtk_window_set_default_icon_name("vorna-client");

  context = std::make_unique<vorna::AppContext>(commandLine);
  context->Initialize();
  vorna::ChoosePrinterCodePage();

  auto bridge = vorna::InstallMainWindowBridge();  // page requests and callbacks
  context->GetWindowManager()->CreateRootWindow(false, vorna::PrimaryScreenStartRect(),
                                                context->MainUrl());

  // A session ending or a terminal interrupt closes the windows the normal
  // way, so the cookies are saved and shutdown runs in order.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          auto* owner = static_cast<std::unique_ptr<vorna::AppContext>*>(data);
          if (*owner && (*owner)->GetWindowManager())
            (*owner)->GetWindowManager()->CloseAllWindows();
          return G_SOURCE_CONTINUE;
        },
        &context);

  vorna::EnsureFirewallRule(vorna::FirewallFile(), vorna::AddFirewallRuleForMobileCalls);
  vorna::StartPrintThread();

  gtk_main();

  context->Shutdown();
  context.reset();
  channel.reset();
  vorna::ShutDownTelephony();  // the landline capture closed; capture threads go quiet
  vorna::PurgeOldLogs(15);
  vorna::StopPrintThread();
  vorna::NetworkLibrary::Instance().RestoreHosts();
  return 0;
}
