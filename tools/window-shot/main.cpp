// vorna-window-shot [--timeout SECONDS] FILE.png
// Waits on $DISPLAY for the client's main window and for its loading dialog
// to go (the first page's load end), then saves the window's picture.
// Exit 0 when saved, 1 when the window never came or could not be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kMainWindowClass = "TILLSHELL";
constexpr const char* kLoadingDialogClass = "VornaLoading";

struct Found {
  Window window = 0;
  int x = 0, y = 0, width = 0, height = 0;  // client area on the root
};

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go

// The first mapped window of class `wanted` among the root's children and
// their children (a window manager's frame holds the client window).
std::optional<Found> FindMapped(Display* display, Window parent, const char* wanted, int depth) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
  std::optional<Found> result;
  for (unsigned i = 0; i < count && !result; ++i) {
    XClassHint hint{};
    bool match = false;
    if (XGetClassHint(display, children[i], &hint)) {
      match = hint.res_class && std::strcmp(hint.res_class, wanted) == 0;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      Found found{children[i], 0, 0, attributes.width, attributes.height};
      Window ignored;
      XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &found.x,
                            &found.y, &ignored);
      result = found;
    } else if (depth < 2) {
      result = FindMapped(display, children[i], wanted, depth + 1);
    }
  }
  if (children) XFree(children);
  return result;
}

std::optional<Found> Find(Display* display, const char* wanted) {
  return FindMapped(display, DefaultRootWindow(display), wanted, 0);
}

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

// What the screen shows in the window's rectangle (the root's contents, so
// the web view's child windows are in it), as a PNG.
bool Save(Display* display, const Found& window, const char* path) {
  int screenWidth = DisplayWidth(display, DefaultScreen(display));
  int screenHeight = DisplayHeight(display, DefaultScreen(display));
  int x = std::max(window.x, 0), y = std::max(window.y, 0);
  int width = std::min(window.x + window.width, screenWidth) - x;
  int height = std::min(window.y + window.height, screenHeight) - y;
  if (width <= 0 || height <= 0) return false;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int shifts[3] = {Shift(image->red_mask), Shift(image->green_mask), Shift(image->blue_mask)};
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      unsigned long pixel = XGetPixel(image, column, row);
      for (int c = 0; c < 3; ++c) {
        unsigned long top = masks[c] >> shifts[c];
        pixels[row * stride + column * 3 + c] =
            static_cast<guchar>(top ? ((pixel & masks[c]) >> shifts[c]) * 255 / top : 0);
      }
    }
  XDestroyImage(image);
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(picture, path, "png", &error, nullptr);
  if (!saved) std::fprintf(stderr, "vorna-window-shot: %s\n", error->message);
  if (error) g_error_free(error);
  g_object_unref(picture);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 120;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
      timeout = std::atof(argv[++i]);
    else if (path == nullptr && argv[i][0] != '-')
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (path == nullptr || timeout <= 0) {
    std::fputs("usage: vorna-window-shot [--timeout SECONDS] FILE.png\n", stderr);
    return 64;
  }
  XSetErrorHandler(IgnoreErrors);
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout * G_USEC_PER_SEC);
  auto waitUntil = [deadline](auto done) {
    while (!done()) {
      if (g_get_monotonic_time() > deadline) return false;
      g_usleep(200 * 1000);
    }
    return true;
  };
  Display* display = nullptr;
  if (!waitUntil([&] { return (display = XOpenDisplay(nullptr)) != nullptr; })) {
    std::fputs("vorna-window-shot: cannot open the display\n", stderr);
    return 1;
  }
  // The loading dialog is shown with the window and goes at the first load
  // end; a moment for it to be mapped, then one for the page to be painted.
  std::optional<Found> window;
  bool ready = waitUntil([&] { return (window = Find(display, kMainWindowClass)).has_value(); });
  if (ready) g_usleep(500 * 1000);
  ready = ready && waitUntil([&] { return !Find(display, kLoadingDialogClass); });
  if (ready) g_usleep(1000 * 1000);
  if (ready) window = Find(display, kMainWindowClass);
  if (!ready || !window) {
    std::fputs("vorna-window-shot: no loaded client window within the time limit\n", stderr);
    XCloseDisplay(display);
    return 1;
  }
  bool saved = Save(display, *window, path);
  XCloseDisplay(display);
  return saved ? 0 : 1;
}
