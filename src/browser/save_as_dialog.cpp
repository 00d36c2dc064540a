/*
 * Shows an ownerless GTK save-file chooser and reports the user's choice through a callback
 * instead of a nested loop. AskSaveAsPath builds the dialog, attaches a heap SaveAsRequest holding
 * the download's extension and the callback, and connects OnResponse. OnResponse adds the
 * extension through WithDownloadExtension. If the typed name was new but the resulting path
 * exists, it hides the chooser and asks in a message box whether to replace that file. Answer
 * takes the callback out, destroys the dialog and only then calls it.
 */
#include "browser/save_as_dialog.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <memory>

#include "browser/download_rules.h"
#include "browser/native_dialogs.h"

namespace vorna {
namespace {

struct SaveAsRequest {
  std::string extension;
  std::function<void(std::optional<SaveAsChoice>)> done;
};

// Destroy notifier for the dialog's data: the request is deleted when the dialog is finalized.
void FreeRequest(gpointer data) {
  std::unique_ptr<SaveAsRequest> owned(static_cast<SaveAsRequest*>(data));
}

// Without a known desktop directory it falls back to "Desktop" under the home folder; the folder
// is created with mode 0755 so the chooser can open in it, and a failed mkdir is ignored.
std::string DesktopFolder() {
  const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  std::string folder = desktop ? desktop : std::string(g_get_home_dir()) + "/Desktop";
  g_mkdir_with_parents(folder.c_str(), 0755);
  return folder;
}

// The callback is moved out first because destroying the dialog can free the request; it runs
// after the dialog is gone.
void Answer(GtkWidget* dialog, std::optional<SaveAsChoice> choice) {
  auto* request = static_cast<SaveAsRequest*>(g_object_get_data(G_OBJECT(dialog), "vorna-request"));
  auto done = std::move(request->done);
  gtk_widget_destroy(dialog);
  if (done) done(std::move(choice));
}

// Every response but Accept, including closing the window, answers nothing.
void OnResponse(GtkDialog* dialog, int response, gpointer) {
  if (response != GTK_RESPONSE_ACCEPT) {
    Answer(GTK_WIDGET(dialog), std::nullopt);
    return;
  }
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (!chosen) {
    Answer(GTK_WIDGET(dialog), std::nullopt);
    return;
  }
  auto* request = static_cast<SaveAsRequest*>(g_object_get_data(G_OBJECT(dialog), "vorna-request"));
  SaveAsChoice choice;
  // The dialog asked about replacing the name as typed.
  choice.overwrite = g_file_test(chosen, G_FILE_TEST_EXISTS);
  // The path is the typed name after WithDownloadExtension with the download's extension.
  choice.path = WithDownloadExtension(chosen, request->extension);
  g_free(chosen);
  // Answers at once when the chooser already confirmed replacing the typed name, or when the final
  // path is free.
  if (choice.overwrite || !g_file_test(choice.path.c_str(), G_FILE_TEST_EXISTS)) {
    Answer(GTK_WIDGET(dialog), std::move(choice));
    return;
  }
  // The extension we added names a file that exists: ask about that one too.
  gtk_widget_hide(GTK_WIDGET(dialog));
  gchar* base = g_path_get_basename(choice.path.c_str());
  std::string question = std::string("“") + base + "”已存在。要替换它吗？";
  g_free(base);
  // The extra reference keeps the hidden dialog alive until the message box answers; the lambda
  // drops it on both branches.
  GtkWidget* owner = GTK_WIDGET(g_object_ref(dialog));
  ShowMessageBox(nullptr, question, GTK_MESSAGE_QUESTION, true,
                 [owner, choice](bool replace) mutable {
                   choice.overwrite = replace;
                   // On "no" the chooser is shown again, and its next response runs OnResponse
                   // anew.
                   if (replace)
                     Answer(owner, std::move(choice));
                   else
                     gtk_widget_show(owner);  // choose again
                   g_object_unref(owner);
                 });
}

}  // namespace

void AskSaveAsPath(const std::string& suggestedName,
                   std::function<void(std::optional<SaveAsChoice>)> done) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("另存为", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "取消",
                                  GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter in the name field saves.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser confirms replacing an existing typed name itself; OnResponse relies on this when
  // it sets overwrite from that name.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, DesktopFolder().c_str());
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  // The only filter added, so it is the active one.
  SaveAsFilter rule = SaveAsFilterFor(suggestedName);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, rule.name.c_str());
  gtk_file_filter_add_pattern(filter, rule.pattern.c_str());
  gtk_file_chooser_add_filter(chooser, filter);

  auto request = std::make_unique<SaveAsRequest>();
  request->extension = DownloadExtension(suggestedName);
  request->done = std::move(done);
  // Ownership passes to the dialog and ends with it.
  g_object_set_data_full(G_OBJECT(dialog), "vorna-request", request.release(), FreeRequest);
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
  // SetWindowClass realizes the dialog, so it must come before showing it.
  SetWindowClass(dialog, "save-as", kSaveAsWindowClass);
  gtk_widget_show_all(dialog);
}

}  // namespace vorna
