#include "platform/message_box.h"

#include <gtk/gtk.h>

#include <memory>

namespace vorna {
namespace {

struct Box {
  std::string text;
  std::string caption;
};

void ShowNow(const Box& box) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                             GTK_BUTTONS_OK, "%s", box.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.caption.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(dialog);
}

}  // namespace

void ShowMessageBox(const std::string& utf8Text, const std::string& utf8Caption) {
  auto box = std::make_unique<Box>(Box{utf8Text, utf8Caption});
  // Inside a dispatch of the default context we are on the main loop's thread.
  if (g_main_context_is_owner(g_main_context_default())) {
    ShowNow(*box);
    return;
  }
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        ShowNow(*static_cast<Box*>(data));
        return G_SOURCE_REMOVE;
      },
      box.release(), [](gpointer data) { std::unique_ptr<Box> owned(static_cast<Box*>(data)); });
  g_source_attach(idle, nullptr);
  g_source_unref(idle);
}

}  // namespace vorna
