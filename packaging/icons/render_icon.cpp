// Renders the SVG icon to a square PNG of one size, for the hicolor theme's
// fixed-size folders: render_icon SVG SIZE PNG.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: render_icon SVG SIZE PNG\n", stderr);
    return 64;
  }
  const int size = std::atoi(argv[2]);
  GError* error = nullptr;
  GdkPixbuf* icon =
      size > 0 ? gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error) : nullptr;
  if (icon == nullptr || !gdk_pixbuf_save(icon, argv[3], "png", &error, nullptr)) {
    std::fprintf(stderr, "render_icon: %s\n", error ? error->message : "bad size");
    if (error) g_error_free(error);
    if (icon) g_object_unref(icon);
    return 1;
  }
  g_object_unref(icon);
  return 0;
}
