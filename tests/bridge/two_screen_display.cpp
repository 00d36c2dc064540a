/*
 * Starts a private Xvfb server whose single screen RandR splits into two monitors, a 1920x1080
 * primary on the left and a 1024x768 one to its right, and reads the CLIPBOARD selection of a
 * display for tests. The constructor picks a free display number, forks the server and waits for
 * its socket. It then defines both monitors through its own Xlib connection, which it keeps open.
 * The destructor closes that connection before stopping and reaping the server. ReadClipboard
 * opens its own short-lived connection on each call.
 */
#include "two_screen_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace vorna::test {

TwoScreenDisplay::TwoScreenDisplay() {
  // A number whose socket or lock file exists is taken. The first free number is used, and the
  // loop ends there whether or not the server comes up.
  for (int n = 150; n < 250; ++n) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
    std::string display = ":" + std::to_string(n);
    server_ = fork();
    if (server_ == 0) {
      // The screen width 2944 is 1920 + 1024, the two monitors side by side.
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "2944x1080x24", "+extension", "RANDR",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      // This is reached only if exec fails; _exit keeps the child from running the parent's exit
      // handlers and flushing its buffers.
      _exit(127);
    }
    // Up to 100 waits of 100 ms, about 10 s, for the server's socket to appear.
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) g_usleep(100 * 1000);
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    monitorClient_ = d;
    Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    if (!resources || resources->noutput < 1) {
      if (resources) XRRFreeScreenResources(resources);
      return;
    }
    struct Area {
      const char* name;
      int x, width, height;
      bool primary;
    };
    for (const Area& area :
         {Area{"LEFT", 0, 1920, 1080, true}, Area{"RIGHT", 1920, 1024, 768, false}}) {
      // The primary monitor is allocated one output slot and the right monitor none.
      XRRMonitorInfo* monitor = XRRAllocateMonitor(d, area.primary ? 1 : 0);
      monitor->name = XInternAtom(d, area.name, False);
      monitor->x = area.x;
      monitor->y = 0;
      monitor->width = area.width;
      monitor->height = area.height;
      monitor->mwidth = area.width / 4;
      monitor->mheight = area.height / 4;
      monitor->primary = area.primary;
      // The one output belongs to the primary monitor.
      if (area.primary) monitor->outputs[0] = resources->outputs[0];
      XRRSetMonitor(d, root, monitor);
      XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    // XSync makes the server apply both monitors before name_ is set and the display is handed
    // out.
    XSync(d, False);
    name_ = display;
    return;
  }
}

TwoScreenDisplay::~TwoScreenDisplay() {
  if (monitorClient_) XCloseDisplay(static_cast<Display*>(monitorClient_));
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

ClipboardText ReadClipboard(const std::string& displayName, const char* targetName) {
  ClipboardText result;
  struct Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, Closer> display(XOpenDisplay(displayName.c_str()));
  if (!display) return result;
  Display* d = display.get();
  Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Atom target = XInternAtom(d, targetName, False);
  Atom property = XInternAtom(d, "VORNA_CLIPBOARD_TEST", False);
  // This asks the clipboard owner to convert the selection into a property on the 1x1 window. The
  // loop below then polls every 20 ms, for up to 10 s, for the SelectionNotify.
  XConvertSelection(d, clipboard, target, property, window, CurrentTime);
  XFlush(d);
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < deadline) {
    if (!XPending(d)) {
      g_usleep(20 * 1000);
      continue;
    }
    XEvent event;
    XNextEvent(d, &event);
    if (event.type != SelectionNotify) continue;
    // A None property means there is no owner or the conversion failed, so the call returns
    // without setting ok.
    if (event.xselection.property == None) return result;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // 1 << 20 is the length in 32-bit units. True deletes the property after the read, which tells
    // the owner the transfer is done.
    if (XGetWindowProperty(d, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success) {
      result.ok = true;
      if (data) result.text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return result;
  }
  return result;
}

}  // namespace vorna::test
