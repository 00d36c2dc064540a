/*
 * Drives the engine's downloads. OnDownloadStarted attaches a DownloadState to each WebKitDownload
 * and connects its signals. decide-destination then sends an upgrade package to the upgrade folder
 * and asks the user where to save anything else. received-data posts upgrade progress to the main
 * window, and failed or finished remove partial files and post the outcome. The window runs the
 * posted commands later: ShowUpgradeProgressCommand shows progress, and InstallUpgradePackage
 * checks the package and opens it with the desktop's installer. g_upgradeStopped and the list of
 * active upgrades are shared across these steps so that a cancel or a failure can stop progress
 * already queued.
 */
#include "browser/downloads.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "browser/browser_client.h"
#include "browser/download_dialogs.h"
#include "browser/download_rules.h"
#include "browser/main_window.h"
#include "browser/native_dialogs.h"
#include "browser/save_as_dialog.h"
#include "config/deployment.h"
#include "log/log.h"
#include "platform/window_messages.h"

namespace vorna {
namespace {

constexpr const char* kStateKey = "vorna-download";
constexpr const char* kPackageType = "application/vnd.debian.binary-package";

// One per download, stored on the download object under kStateKey and freed with it by FreeState.
struct DownloadState {
  bool upgrade = false;
  bool cancelled = false;  // by the client: nothing is reported
  bool failed = false;
  bool created = false;  // the destination file is this download's
  // INT_MIN matches no percent, so the first progress, even -1, is always posted.
  int lastPercent = INT_MIN;
  // Only counted, for the log line when the upgrade package finishes.
  unsigned progressPosts = 0;
  std::string path;
};

void FreeState(gpointer data) {
  // Deletes the state when GObject drops the data, that is, when the download object is finalised.
  std::unique_ptr<DownloadState> owned(static_cast<DownloadState*>(data));
}

DownloadState* StateOf(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// The window of the view that downloads; null once the view has gone.
MainWindow* WindowOf(WebKitDownload* download) {
  BrowserClient* client = BrowserClient::ForView(webkit_download_get_web_view(download));
  return client ? &client->Owner() : nullptr;
}

// Set when the upgrade was cancelled or failed, until the next upgrade
// starts: progress already on its way through the channel must not bring the
// window back.
bool g_upgradeStopped = false;
// Upgrade packages being downloaded (our references), for "取消升级".
std::vector<WebKitDownload*>& ActiveUpgrades() {
  static std::vector<WebKitDownload*> downloads;
  return downloads;
}

// Drops our reference only if the download is still listed, so calling it twice, from failed and
// finished, is harmless.
void ForgetUpgrade(WebKitDownload* download) {
  auto& active = ActiveUpgrades();
  auto it = std::find(active.begin(), active.end(), download);
  if (it == active.end()) return;
  active.erase(it);
  g_object_unref(download);
}

void CancelDownload(WebKitDownload* download) {
  // Marked before cancelling so OnFailed, which the cancel triggers, reports nothing for it.
  if (DownloadState* state = StateOf(download)) state->cancelled = true;
  webkit_download_cancel(download);
}

void CancelUpgrades() {
  g_upgradeStopped = true;
  // Copies: cancelling reports failure at once, which forgets the download.
  std::vector<WebKitDownload*> active = ActiveUpgrades();
  for (WebKitDownload* download : active) CancelDownload(download);
}

std::string FileUri(const std::string& path) {
  // A path GLib cannot turn into a file URI, such as a relative one, gives an empty string.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

std::string UriOf(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::string UriOf(WebKitURIResponse* response) {
  const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  return uri ? uri : "";
}

uint64_t ContentLength(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

// The size the file must have: the content length, unless the body came
// compressed (the length then counts the compressed bytes); 0 when unknown.
uint64_t ExpectedFileSize(WebKitDownload* download) {
  // Any encoding other than identity, for example "gzip", makes the expected size 0, so
  // CheckUpgradePackage skips the length check.
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* encoding =
      headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return 0;
  return ContentLength(download);
}

void StartUpgradeDownload(WebKitDownload* download, DownloadState& state, const std::string& name) {
  state.upgrade = true;
  g_upgradeStopped = false;
  // Our own reference, so the download stays alive for CancelUpgrades until ForgetUpgrade releases
  // it.
  ActiveUpgrades().push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  std::string folder = UpgradeFolder(documents ? documents : "", g_get_home_dir());
  // Overwriting is allowed, so a package left by an earlier attempt under the same name is
  // replaced rather than the download failing.
  g_mkdir_with_parents(folder.c_str(), 0755);
  state.path = folder + name;
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, FileUri(state.path).c_str());
}

void AskWhereToSave(WebKitDownload* download, const std::string& name) {
  // Held while the dialog is open, because the reply comes back asynchronously after this handler
  // has returned.
  g_object_ref(download);
  AskSaveAsPath(name, [download](std::optional<SaveAsChoice> choice) {
    DownloadState* state = StateOf(download);
    // A download that failed while the dialog was open is left alone. A dismissed dialog (no
    // choice) cancels the download quietly.
    if (state && !state->failed) {
      if (!choice) {
        CancelDownload(download);
      } else {
        state->path = choice->path;
        webkit_download_set_allow_overwrite(download, choice->overwrite);
        webkit_download_set_destination(download, FileUri(choice->path).c_str());
      }
    }
    g_object_unref(download);
  });
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer) {
  DownloadState* state = StateOf(download);
  if (!WindowOf(download)) {
    // No window to report to: nothing is saved unasked.
    CancelDownload(download);
    return TRUE;
  }
  // The server's name, with '/' replaced, decides both the upgrade check and the suggested Save As
  // name.
  const std::string name = SafeDownloadName(suggestedName ? suggestedName : "");
  const Deployment deployment = LoadDeployment();
  // Decided before any byte is written; the response address is the one
  // after redirects.
  if (IsUpgradePackage(name, UriOf(webkit_download_get_request(download)),
                       UriOf(webkit_download_get_response(download)), deployment.serviceOrigin,
                       deployment.vendorSite)) {
    StartUpgradeDownload(download, *state, name);
  } else {
    AskWhereToSave(download, name);
  }
  // TRUE tells the engine this handler took the destination decision, in both branches and for the
  // cancelled case.
  return TRUE;
}

void OnCreatedDestination(WebKitDownload* download, gchar* destination, gpointer) {
  DownloadState* state = StateOf(download);
  // Only from here on may RemovePartialFile delete the path. A file the user chose to overwrite is
  // therefore not removed if the download fails before the engine creates it.
  state->created = true;
  // The file as the engine made it, which is the one to open or remove.
  if (gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr) {
    state->path = path;
    g_free(path);
  }
}

void OnReceivedData(WebKitDownload* download, guint64, gpointer) {
  DownloadState* state = StateOf(download);
  // Progress is tracked only for an upgrade that is neither cancelled nor stopped.
  if (!state->upgrade || state->cancelled || g_upgradeStopped) return;
  uint64_t received = webkit_download_get_received_data_length(download);
  if (received == 0) return;
  int percent = DownloadPercent(received, ContentLength(download));
  // Posts only when the whole percent changes, so a known length gives at most about a hundred
  // posts. An unknown length posts -1 once.
  if (percent == state->lastPercent) return;
  state->lastPercent = percent;
  ++state->progressPosts;
  if (MainWindow* window = WindowOf(download))
    window->PostCommand(kCommandUpgradeProgress, percent);
}

void RemovePartialFile(const DownloadState& state) {
  // Removes only a file this download created and whose path is known.
  if (state.created && !state.path.empty()) g_unlink(state.path.c_str());
}

void OnFailed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = StateOf(download);
  // Set first, so a "finished" that may follow is ignored by OnFinished.
  state->failed = true;
  RemovePartialFile(*state);
  if (state->upgrade) ForgetUpgrade(download);
  // What the client cancelled itself is not a failure to report.
  if (state->cancelled ||
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    return;
  // The window is destroyed and progress is stopped, so progress commands still queued cannot
  // bring it back.
  if (state->upgrade) {
    g_upgradeStopped = true;
    DestroyUpgradeProgress();
  }
  WriteSoftwareLog(u"download failed: " +
                   Utf8ToUtf16(UriOf(webkit_download_get_request(download))) + u" " +
                   Utf8ToUtf16(error ? error->message : ""));
  // Reported to the user only while the view's window still exists; the log line is written either
  // way.
  if (MainWindow* window = WindowOf(download)) window->PostCommand(kCommandDownloadError, 0);
}

void OnFinished(WebKitDownload* download, gpointer) {
  DownloadState* state = StateOf(download);
  if (state->failed) return;  // "failed" came first
  MainWindow* window = WindowOf(download);
  if (!state->upgrade) {
    if (window) window->PostCommand(kCommandFileDownloaded, 0);
    return;
  }
  // The download is complete, so "取消升级" no longer has anything to cancel.
  ForgetUpgrade(download);
  WriteSoftwareLog(u"upgrade package downloaded: " + Utf8ToUtf16(state->path) + u", " +
                   Utf8ToUtf16(std::to_string(webkit_download_get_received_data_length(download))) +
                   u" bytes, " + Utf8ToUtf16(std::to_string(state->progressPosts)) +
                   u" progress updates");
  if (!window) return;
  // WindowOf was non-null, so the client for this view exists. It keeps the path and expected size
  // until InstallUpgradePackage takes them.
  BrowserClient::ForView(webkit_download_get_web_view(download))
      ->SetUpgradePackage({state->path, ExpectedFileSize(download)});
  window->PostCommand(kCommandUpgradeReady, 0);
}

// Opens the package with the desktop's installer; the reason when it cannot.
std::string OpenWithInstaller(const std::string& path) {
  // Uses the desktop's default application for the Debian package MIME type.
  GAppInfo* installer = g_app_info_get_default_for_type(kPackageType, FALSE);
  if (!installer) return std::string("no application opens ") + kPackageType;
  GFile* file = g_file_new_for_path(path.c_str());
  GList* files = g_list_append(nullptr, file);
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  bool launched = g_app_info_launch(installer, files, G_APP_LAUNCH_CONTEXT(context), &error);
  std::string reason;
  // An empty reason means the installer was launched.
  if (!launched)
    reason = std::string("cannot start ") + g_app_info_get_name(installer) + ": " +
             (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(context);
  g_list_free(files);
  g_object_unref(file);
  g_object_unref(installer);
  return reason;
}

}  // namespace

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // The state is attached before the signals are connected, so every handler can dereference
  // StateOf without a null check.
  g_object_set_data_full(G_OBJECT(download), kStateKey, std::make_unique<DownloadState>().release(),
                         FreeState);
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "created-destination", G_CALLBACK(OnCreatedDestination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

bool DecideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  bool attachment = false;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
      // Only a disposition of exactly "attachment", in any case, forces a download.
      attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
      g_free(disposition);
    }
  }
  // The engine would quietly drop what it cannot show; it is a file to keep.
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
  // true tells the caller the response became a download; false leaves the decision to the caller.
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return true;
}

void ShowUpgradeProgressCommand(int percent) {
  // Ignored after a cancel or failure, and for 0 or -1 (unknown length). Values above 100 are
  // clamped.
  if (g_upgradeStopped || percent <= 0) return;
  ShowUpgradeProgress(std::min(percent, 100), CancelUpgrades);
}

void InstallUpgradePackage(MainWindow& window) {
  HideUpgradeProgress();
  BrowserClient* client = window.Client();
  // The package is taken, so a second command finds nothing and returns.
  std::optional<BrowserClient::UpgradePackage> package =
      client ? client->TakeUpgradePackage() : std::nullopt;
  if (!package) return;  // nothing downloaded here: a stray command
  std::string reason;
  PackageCheck check = CheckUpgradePackage(package->path, package->expectedLength);
  // An incomplete file or a non-package is deleted. A missing one has nothing to delete.
  if (check != PackageCheck::kReady) {
    reason = PackageCheckText(check);
    // Nothing the user could install later either.
    if (check != PackageCheck::kMissing) g_unlink(package->path.c_str());
  } else {
    reason = OpenWithInstaller(package->path);
  }
  if (reason.empty()) {
    // The installer runs on after the client has gone.
    WriteSoftwareLog(u"upgrade package opened: " + Utf8ToUtf16(package->path));
    // On success the window is asked to close, so the installer can replace the client.
    window.Post(kWmClose, 0, 0);
    return;
  }
  WriteSoftwareLog(u"upgrade failed: " + Utf8ToUtf16(package->path) + u": " + Utf8ToUtf16(reason));
  // Cleared so a later upgrade attempt can show progress again.
  g_upgradeStopped = false;
  ShowMessageBox(nullptr, UpgradeFailureMessage(LoadDeployment().vendorSite), GTK_MESSAGE_OTHER);
}

}  // namespace vorna
