#include "browser/native_dialogs.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <memory>

namespace vorna {
namespace {

using Answer = std::function<void(bool)>;

void FreeAnswer(gpointer data) { std::unique_ptr<Answer> owned(static_cast<Answer*>(data)); }

}  // namespace

void SetWindowClass(GtkWidget* window, const char* name, const char* windowClass) {
  gtk_widget_realize(window);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (!GDK_IS_X11_WINDOW(gdkWindow)) return;
  XClassHint hint{const_cast<char*>(name), const_cast<char*>(windowClass)};
  XSetClassHint(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), &hint);
}

GtkWidget* ShowMessageBox(GtkWindow* owner, const std::string& text, GtkMessageType type,
                          bool withCancel, std::function<void(bool)> answer) {
  GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "提示");
  if (withCancel) gtk_dialog_add_button(GTK_DIALOG(box), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (owner) gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  g_object_set_data_full(G_OBJECT(box), "vorna-answer",
                         std::make_unique<Answer>(std::move(answer)).release(), FreeAnswer);
  g_signal_connect(
      box, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer) {
        // Keep the answer alive past the box's destruction.
        Answer done =
            std::move(*static_cast<Answer*>(g_object_get_data(G_OBJECT(dialog), "vorna-answer")));
        gtk_widget_destroy(GTK_WIDGET(dialog));
        if (done) done(response == GTK_RESPONSE_OK);
      }),
      nullptr);
  gtk_widget_show_all(box);
  return box;
}

}  // namespace vorna
