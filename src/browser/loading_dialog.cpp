/*
 * Builds and runs the loading window. The constructor makes an undecorated utility window that
 * takes no focus, holding a label and a progress bar. It places the window over the owner with
 * LoadingDialogPosition and starts a 100 ms timer whose OnTick advances the bar through
 * NextLoadingProgress. The destructor removes the timer before destroying the window, so no tick
 * touches a destroyed bar.
 */
#include "browser/loading_dialog.h"

#include "browser/native_dialogs.h"

namespace vorna {

int NextLoadingProgress(int position) {
  position += 2;
  // 98 steps to 100 and wraps to 0, so the bar shows 0 to 0.98. Fifty ticks of 100 ms make one
  // five-second sweep.
  return position >= 100 ? 0 : position;
}

void LoadingDialogPosition(int ownerX, int ownerY, int ownerWidth, int ownerHeight, int& x,
                           int& y) {
  x = ownerX + (ownerWidth - kLoadingDialogWidth) / 2;
  // Owner at 100,50 sized 800x600 gives x = 100 + (800-240)/2 = 380 and y = 50 + (600-72)/3 = 226.
  // An owner smaller than the dialog gives negative offsets.
  y = ownerY + (ownerHeight - kLoadingDialogHeight) / 3;
}

LoadingDialog::LoadingDialog(GtkWindow* owner) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_transient_for(window, owner);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_title(window, "加载中");
  gtk_window_set_default_size(window, kLoadingDialogWidth, kLoadingDialogHeight);
  gtk_widget_set_size_request(window_, kLoadingDialogWidth, kLoadingDialogHeight);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("加载中，请稍候..."), TRUE, TRUE, 0);
  bar_ = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);

  // The outer rectangle of the owner, frame included when there is one.
  int x = 0, y = 0, width = 0, height = 0;
  if (GdkWindow* ownerWindow = gtk_widget_get_window(GTK_WIDGET(owner))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(ownerWindow, &frame);
    x = frame.x, y = frame.y, width = frame.width, height = frame.height;
  } else {
    gtk_window_get_position(owner, &x, &y);
    gtk_window_get_size(owner, &width, &height);
  }
  int dialogX = 0, dialogY = 0;
  LoadingDialogPosition(x, y, width, height, dialogX, dialogY);
  // North-west gravity makes gtk_window_move place the outer top-left corner, matching the owner's
  // outer rectangle measured above.
  gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window, dialogX, dialogY);

  // Its own window class keeps it apart from the browser windows.
  SetWindowClass(window_, "loading", kLoadingDialogClass);
  gtk_widget_show_all(window_);
  timer_ = g_timeout_add(100, OnTick, this);
}

LoadingDialog::~LoadingDialog() {
  if (timer_) g_source_remove(timer_);
  if (window_) gtk_widget_destroy(window_);
}

gboolean LoadingDialog::OnTick(gpointer self) {
  auto* dialog = static_cast<LoadingDialog*>(self);
  dialog->position_ = NextLoadingProgress(dialog->position_);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(dialog->bar_), dialog->position_ / 100.0);
  return G_SOURCE_CONTINUE;
}

}  // namespace vorna
