/*
 * Builds the two windows a download shows. One is the single upgrade progress window of the
 * process, kept in a function-local static. It is created on the first ShowUpgradeProgress, hidden
 * by HideUpgradeProgress, and torn down by DestroyUpgradeProgress or by its own cancel button. The
 * other is a new "文件下载完成" window per finished file, centred over its owner. Both come from
 * NewQuietWindow, so neither takes the focus when it appears.
 */
#include "browser/download_dialogs.h"

#include <memory>

#include "browser/native_dialogs.h"

namespace vorna {
namespace {

// Window and bar are null whenever no progress window exists. onCancel is the callback the latest
// ShowUpgradeProgress gave.
struct UpgradeProgress {
  GtkWidget* window = nullptr;
  GtkWidget* bar = nullptr;
  std::function<void()> onCancel;
};

// At most one for the whole process.
UpgradeProgress& Progress() {
  // Created on first use and never freed; only its members change.
  static UpgradeProgress progress;
  return progress;
}

// A small fixed-size window that does not take the focus when it appears.
GtkWidget* NewQuietWindow(const char* title) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  return window;
}

void CreateUpgradeProgress() {
  UpgradeProgress& progress = Progress();
  GtkWidget* window = NewQuietWindow("升级");
  // Undecorated and kept above: the user can neither close it from a title bar nor lose it behind
  // the main window.
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(GTK_WINDOW(window), 360, -1);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(box), 14);
  progress.bar = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(box), progress.bar, FALSE, FALSE, 0);
  GtkWidget* text = gtk_label_new("升级包正在下载，即将升级软件，请稍等...");
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  GtkWidget* cancel = gtk_button_new_with_label("取消升级");
  gtk_widget_set_halign(cancel, GTK_ALIGN_CENTER);
  g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer) {
                     // The callback is moved out first because DestroyUpgradeProgress clears
                     // onCancel. It runs only after the window is gone, so it may safely show a
                     // new progress window.
                     std::function<void()> onCancel = std::move(Progress().onCancel);
                     DestroyUpgradeProgress();
                     if (onCancel) onCancel();
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  SetWindowClass(window, "upgrade", kUpgradeWindowClass);
  progress.window = window;
}

// x = owner left + (owner width - width) / 2, and the same for y, over the
// owner's outer rectangle.
void CentreOver(GtkWidget* window, GtkWindow* owner, int width, int height) {
  // Needs an owner that is already realised; otherwise the window is left where the window manager
  // puts it. Example: owner frame x 100, width 800, window width 240 gives x = 100 + (800 − 240) /
  // 2 = 380.
  GdkWindow* ownerWindow = gtk_widget_get_window(GTK_WIDGET(owner));
  if (!ownerWindow) return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(ownerWindow, &frame);
  gtk_window_move(GTK_WINDOW(window), frame.x + (frame.width - width) / 2,
                  frame.y + (frame.height - height) / 2);
}

}  // namespace

void ShowUpgradeProgress(int percent, std::function<void()> onCancel) {
  UpgradeProgress& progress = Progress();
  if (!progress.window) CreateUpgradeProgress();
  // Each call replaces the callback, so the cancel button runs the one from the latest update.
  progress.onCancel = std::move(onCancel);
  // Percent 0..100 becomes the bar's 0.0..1.0 fraction: 50 gives 0.5.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress.bar), percent / 100.0);
  // Shown only when hidden, so repeated progress updates do not map the window again.
  if (!gtk_widget_get_visible(progress.window)) gtk_widget_show_all(progress.window);
}

void HideUpgradeProgress() {
  if (Progress().window) gtk_widget_hide(Progress().window);
}

void DestroyUpgradeProgress() {
  UpgradeProgress& progress = Progress();
  if (progress.window) gtk_widget_destroy(progress.window);
  // Reset so the next ShowUpgradeProgress builds a fresh window instead of using destroyed
  // widgets.
  progress.window = progress.bar = nullptr;
  progress.onCancel = nullptr;
}

void ShowDownloadDoneWindow(GtkWindow* owner) {
  GtkWidget* window = NewQuietWindow("文件下载");
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner) {
    gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  }
  GtkCssProvider* font = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      font, "* { font-family: \"宋体\", SimSun, sans-serif; font-size: 12pt; }", -1, nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 16);
  GtkWidget* text = gtk_label_new("文件下载完成");
  GtkWidget* ok = gtk_button_new_with_label("确定");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  // The font applies to the label and button only. Their style contexts hold the provider, so the
  // local reference is dropped at once.
  for (GtkWidget* widget : {text, ok})
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(font),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(font);
  // Swapped so gtk_widget_destroy receives the window, not the button.
  g_signal_connect_swapped(ok, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), ok, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // At least 240 pixels wide, whatever the label needs.
  gtk_widget_set_size_request(window, 240, -1);

  if (owner) {
    // Placed by its own size first; once mapped, by its outer size, which
    // includes the frame a window manager adds.
    GtkRequisition size;
    // The children are shown first so the preferred size measured next includes the label and
    // button.
    gtk_widget_show_all(box);
    gtk_widget_get_preferred_size(window, nullptr, &size);
    CentreOver(window, owner, size.width, size.height);
    // Re-centres with the frame size once the window is mapped. Returning FALSE lets the map event
    // go on to other handlers.
    g_signal_connect(window, "map-event",
                     G_CALLBACK(+[](GtkWidget* self, GdkEvent*, gpointer owner) -> gboolean {
                       GdkRectangle frame;
                       gdk_window_get_frame_extents(gtk_widget_get_window(self), &frame);
                       CentreOver(self, GTK_WINDOW(owner), frame.width, frame.height);
                       return FALSE;
                     }),
                     owner);
  }
  SetWindowClass(window, "download-done", kDownloadDoneWindowClass);
  gtk_widget_show_all(window);
}

}  // namespace vorna
