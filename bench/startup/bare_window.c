/* The baseline for the client's start-up: a bare WebKitGTK window showing
 * one page, with nothing of ours. It is placed and sized like the client's
 * main window and, like the client, renders without the GPU; everything
 * else is WebKitGTK's default.
 *
 *   bare_window URL */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: bare_window URL\n");
    return 64;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor ? monitor : gdk_display_get_monitor(display, 0), &screen);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), screen.width - 500, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, screen.height * 9 / 10);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
