#pragma once
// The engine's events for one web view and what the client decides about
// them: no context menu, script dialogs, keyboard shortcuts, external
// schemes, load-error and certificate pages, a crashed web process, permission
// requests and link drops. Downloads are in downloads.h; they find the client
// of their view through ForView.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "browser/key_shortcuts.h"

namespace vorna {

class MainWindow;

class BrowserClient {
 public:
  // `startUrl` is what the view was created with: the start page for the main
  // window, the link for a window opened from one, empty for a pop-up.
  BrowserClient(MainWindow& owner, WebKitWebView* view, std::string startUrl);
  ~BrowserClient();
  BrowserClient(const BrowserClient&) = delete;
  BrowserClient& operator=(const BrowserClient&) = delete;

  // The client of `view`, or null when it has none (any more).
  static BrowserClient* ForView(WebKitWebView* view);

  // The view's top-level window exists now; its keys go through the shortcuts.
  void AttachWindow(GtkWindow* window);
  // The window is closing: open alert and confirm boxes answer Cancel and go,
  // and later ones answer Cancel at once, so the page's unload can run.
  void BeginClosing();

  MainWindow& Owner() const { return owner_; }

  // The last completed upgrade package, kept until the window asks for it.
  struct UpgradePackage {
    std::string path;
    uint64_t expectedLength = 0;  // 0 when the server did not say
  };
  void SetUpgradePackage(UpgradePackage package) { upgradePackage_ = std::move(package); }
  std::optional<UpgradePackage> TakeUpgradePackage();

 private:
  struct ScriptDialog {
    WebKitScriptDialog* dialog;
    GtkWidget* box;  // our reference
  };

  void FinishScriptDialog(WebKitScriptDialog* dialog, bool confirmed);
  void CancelScriptDialogs();
  void RunShortcut(ShortcutAction action);
  void Reload();
  void ShowInspector();
  void AskToClearCache();
  void ShowFrameErrorPage(const std::string& failedUrl);
  void RememberFrameNavigation(const std::string& uri);
  bool IsFrameNavigation(const std::string& uri) const;

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const gchar* failingUri,
                               GError* error, gpointer self);
  static gboolean OnTlsErrors(WebKitWebView* view, const gchar* failingUri,
                              GTlsCertificate* certificate, GTlsCertificateFlags errors,
                              gpointer self);
  static void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer self);
  static void OnFrameResourceFailed(WebKitWebResource* resource, GError* error, gpointer view);
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnViewDestroyed(GtkWidget*, gpointer self);
  static gboolean OnInspectorAttach(WebKitWebInspector* inspector, gpointer);

  MainWindow& owner_;
  WebKitWebView* view_;
  GtkWindow* window_ = nullptr;
  std::string startUrl_;
  ShortcutFilter shortcuts_;
  std::vector<ScriptDialog> scriptDialogs_;
  std::deque<std::string> frameNavigations_;  // recent navigation addresses
  std::string crashedUri_;                    // what the view showed when its process died
  bool closing_ = false;
  std::optional<UpgradePackage> upgradePackage_;
};

}  // namespace vorna
