/*
 * Shows GTK message dialogs and reports the button pressed to an optional callback. The GTK
 * overload ties the callback to the dialog as object data and calls it from the response signal.
 * The plain overload copies text and caption into a heap Box. It shows the box at once on the
 * thread that owns the default main context, and otherwise posts an idle source that shows it on
 * the main loop.
 */
#include "platform/message_box.h"

#include <memory>

#include "platform/message_box_gtk.h"

namespace vorna {
namespace {

using Answer = std::function<void(bool)>;

// Destroy notifier for the stored callback. It runs when the dialog is finalized, whether or not
// the callback was ever called.
void FreeAnswer(gpointer data) { std::unique_ptr<Answer> owned(static_cast<Answer*>(data)); }

struct Box {
  std::string text;
  std::string caption;
};

void ShowNow(const Box& box) {
  // GTK_MESSAGE_OTHER gives no icon, and a null owner leaves the box modeless with no callback.
  ShowMessageBox(nullptr, box.text, GTK_MESSAGE_OTHER, false, {}, box.caption);
}

}  // namespace

GtkWidget* ShowMessageBox(GtkWindow* owner, const std::string& text, GtkMessageType type,
                          bool withCancel, std::function<void(bool)> answer,
                          const std::string& caption) {
  GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  if (withCancel) gtk_dialog_add_button(GTK_DIALOG(box), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (owner) gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // FreeAnswer owns the heap callback from here on; the response handler moves the callback out
  // before destroying the dialog.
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

void ShowMessageBox(const std::string& utf8Text, const std::string& utf8Caption) {
  auto box = std::make_unique<Box>(Box{utf8Text, utf8Caption});
  // Inside a dispatch of the default context we are on the main loop's thread.
  if (g_main_context_is_owner(g_main_context_default())) {
    ShowNow(*box);
    return;
  }
  // The idle source takes the Box through its destroy notifier, which frees it when the source is
  // removed after its single run.
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        ShowNow(*static_cast<Box*>(data));
        return G_SOURCE_REMOVE;
      },
      box.release(), [](gpointer data) { std::unique_ptr<Box> owned(static_cast<Box*>(data)); });
  g_source_attach(idle, nullptr);
  // Attaching gives the context its own reference, so dropping ours keeps the source alive until
  // it runs.
  g_source_unref(idle);
}

}  // namespace vorna
