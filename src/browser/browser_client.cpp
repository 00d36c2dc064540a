/*
 * Binds one web view's engine signals to a BrowserClient, which is stored on the view under
 * kClientKey so static handlers and downloads find it through ForView. Alert and confirm dialogs
 * stay open in scriptDialogs_ until their box answers or CancelScriptDialogs ends them. Key
 * presses on the attached window pass through the shortcut filter to RunShortcut. Navigation
 * addresses are remembered so a failed sub-resource matching one is treated as a frame document
 * and gets the frame error page. Destroying the view or window disconnects its handlers and clears
 * the stored pointer, so later callbacks find nothing.
 */
#include "browser/browser_client.h"

#include <algorithm>

#include "browser/certificate_facts.h"
#include "browser/downloads.h"
#include "browser/error_pages.h"
#include "browser/main_window.h"
#include "browser/native_dialogs.h"
#include "config/deployment.h"
#include "config/ini_file.h"
#include "config/paths.h"
#include "log/log.h"

namespace vorna {
namespace {

// The data key under which the view carries its client; it is cleared on destruction, after which
// ForView returns null.
constexpr const char* kClientKey = "vorna-browser-client";
// Navigations whose address starts with this prefix go to the system's default handler instead of
// the view.
constexpr const char* kExternalScheme = "spotify:";
// Enough to cover the frames of one page being loaded.
constexpr size_t kRememberedNavigations = 64;

// Writes the frame error page into every reachable frame element (nested
// ones too) whose address is the failed one. After a failed load the frame
// keeps its previous document, usually an empty one of the parent's origin,
// so the element's own address is what identifies it. Runs in a world of its
// own so the page's script cannot change what it calls.
constexpr const char* kFillFailedFrames = R"JS(
function fill(doc) {
  for (const element of doc.querySelectorAll('iframe, frame')) {
    let inner = null;
    try { inner = element.contentDocument; } catch (e) {}
    if (!inner) continue;
    if (element.src === url) { inner.open(); inner.write(html); inner.close(); }
    else fill(inner);
  }
}
fill(document);
)JS";

// Opens uri with the desktop's default application for its scheme; a failure is only logged, with
// the GError message when one was set.
void LaunchExternal(const char* uri) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error)) {
    WriteSoftwareLog(u"open external link failed: " + Utf8ToUtf16(uri) + u" " +
                     Utf8ToUtf16(error ? error->message : ""));
  }
  if (error) g_error_free(error);
  g_object_unref(context);
}

// "drag-motion" and "drag-drop": a drag that offers a link is refused.
gboolean RefuseLinkDrag(GtkWidget*, GdkDragContext* drag, int, int, guint time, gpointer drop) {
  // A drag that does not offer the link action is left to the engine by returning FALSE.
  if (!(gdk_drag_context_get_actions(drag) & GDK_ACTION_LINK)) return FALSE;
  // The user data tells the two signals apart: on drop the drag is finished as failed, on motion
  // the status offers no action, so the drop shows as refused.
  if (GPOINTER_TO_INT(drop))
    gtk_drag_finish(drag, FALSE, FALSE, time);
  else
    gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

void LogLoadError(int number) {
  WriteSoftwareLog(u"load error code:" + Utf8ToUtf16(std::to_string(number)));
}

}  // namespace

BrowserClient::BrowserClient(MainWindow& owner, WebKitWebView* view, std::string startUrl)
    : owner_(owner), view_(view), startUrl_(std::move(startUrl)) {
  // The destructor and OnViewDestroyed clear this pointer again.
  g_object_set_data(G_OBJECT(view_), kClientKey, this);
  g_signal_connect(view_, "destroy", G_CALLBACK(OnViewDestroyed), this);
  // Returning TRUE from context-menu means no menu is ever shown.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  // Geolocation is always granted; other requests keep the engine's answer.
  g_signal_connect(
      view_, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        // Returning FALSE leaves non-geolocation requests to other handlers or the engine's
        // default.
        if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return FALSE;
        webkit_permission_request_allow(request);
        return TRUE;
      }),
      this);
  // Links dropped on the page are refused before the engine sees them.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(RefuseLinkDrag), GINT_TO_POINTER(FALSE));
  g_signal_connect(view_, "drag-drop", G_CALLBACK(RefuseLinkDrag), GINT_TO_POINTER(TRUE));
}

BrowserClient::~BrowserClient() {
  // Every open alert or confirm box is destroyed and answered Cancel, so no engine dialog stays
  // referenced once the client is gone.
  CancelScriptDialogs();
  // window_ and view_ are null once their destroy handlers have run, so only objects still alive
  // are disconnected.
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kClientKey, nullptr);
  }
}

BrowserClient* BrowserClient::ForView(WebKitWebView* view) {
  // A view that never had a client, or whose client cleared the key, gives null.
  return view ? static_cast<BrowserClient*>(g_object_get_data(G_OBJECT(view), kClientKey))
              : nullptr;
}

void BrowserClient::OnViewDestroyed(GtkWidget*, gpointer self) {
  auto* client = static_cast<BrowserClient*>(self);
  // The view goes first: its dialogs are cancelled and view_ becomes null, so Reload,
  // ShowInspector and the destructor skip it from then on.
  client->CancelScriptDialogs();
  g_signal_handlers_disconnect_by_data(client->view_, client);
  g_object_set_data(G_OBJECT(client->view_), kClientKey, nullptr);
  client->view_ = nullptr;
}

void BrowserClient::AttachWindow(GtkWindow* window) {
  window_ = window;
  // Before the window hands the key to the view.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  // On window destruction its handlers are dropped and window_ cleared, so the destructor never
  // disconnects from a freed window.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     g_signal_handlers_disconnect_by_data(widget, self);
                     static_cast<BrowserClient*>(self)->window_ = nullptr;
                   }),
                   this);
}

std::optional<BrowserClient::UpgradePackage> BrowserClient::TakeUpgradePackage() {
  std::optional<UpgradePackage> package = std::move(upgradePackage_);
  // Moving out of an optional leaves it engaged with a moved-from value; reset makes the next call
  // return nullopt.
  upgradePackage_.reset();
  return package;
}

// ---- alert and confirm: answered later, from the box's response

gboolean BrowserClient::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                       gpointer self) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompt and before-unload dialogs return FALSE and keep the engine's default handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  auto* client = static_cast<BrowserClient*>(self);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // While closing, an alert is dismissed at once and a confirm answers false, with no box shown.
  if (client->closing_) {
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* owner = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  // The dialog is answered later, from the box's callback, so it is referenced here;
  // FinishScriptDialog drops this reference.
  webkit_script_dialog_ref(dialog);
  GtkWidget* box =
      ShowMessageBox(owner, webkit_script_dialog_get_message(dialog),
                     confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm,
                     [client, dialog](bool ok) { client->FinishScriptDialog(dialog, ok); });
  // The extra box reference keeps the widget pointer valid for CancelScriptDialogs even after the
  // box is destroyed.
  client->scriptDialogs_.push_back({dialog, GTK_WIDGET(g_object_ref(box))});
  return TRUE;
}

void BrowserClient::FinishScriptDialog(WebKitScriptDialog* dialog, bool confirmed) {
  auto open = std::find_if(scriptDialogs_.begin(), scriptDialogs_.end(),
                           [dialog](const ScriptDialog& d) { return d.dialog == dialog; });
  // A dialog already finished, for example by CancelScriptDialogs, is no longer listed, so a
  // second answer does nothing.
  if (open == scriptDialogs_.end()) return;
  g_object_unref(open->box);
  scriptDialogs_.erase(open);
  // Only confirm dialogs carry an answer; closing the dialog then hands control back to the page's
  // script.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

void BrowserClient::BeginClosing() {
  closing_ = true;
  CancelScriptDialogs();
}

void BrowserClient::CancelScriptDialogs() {
  while (!scriptDialogs_.empty()) {
    // A copy, because FinishScriptDialog erases the entry; each pass removes the last entry, so
    // the loop ends.
    ScriptDialog open = scriptDialogs_.back();
    gtk_widget_destroy(open.box);  // answers nothing by itself
    FinishScriptDialog(open.dialog, false);
  }
}

// ---- keys

gboolean BrowserClient::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* client = static_cast<BrowserClient*>(self);
  // The consumed flag returned to GTK decides whether the key stops at the window or also reaches
  // the view.
  ShortcutDecision decision = client->shortcuts_.OnKeyPress(event->keyval, event->hardware_keycode,
                                                            event->state, event->time);
  client->RunShortcut(decision.action);
  return decision.consumed;
}

void BrowserClient::RunShortcut(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::kReload:
      Reload();
      break;
    case ShortcutAction::kInspector:
      ShowInspector();
      break;
    case ShortcutAction::kClearCache:
      AskToClearCache();
      break;
    case ShortcutAction::kFullScreen:
      owner_.SetFullScreen(2);
      break;
    case ShortcutAction::kNone:
      break;
  }
}

void BrowserClient::ShowInspector() {
  if (!view_) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // Where the window is large enough the engine docks the inspector once it
  // has loaded; it goes to a window of its own from an idle after that. A
  // detach before it is shown would leave it nowhere.
  if (!g_signal_handler_find(inspector, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                             reinterpret_cast<gpointer>(OnInspectorAttach), nullptr))
    g_signal_connect(inspector, "attach", G_CALLBACK(OnInspectorAttach), nullptr);
  webkit_web_inspector_show(inspector);
}

gboolean BrowserClient::OnInspectorAttach(WebKitWebInspector* inspector, gpointer) {
  // Every attach schedules one detach from an idle; the reference taken keeps the inspector alive
  // until the idle has run.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* inspector = static_cast<WebKitWebInspector*>(data);
        webkit_web_inspector_detach(inspector);
        g_object_unref(inspector);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(inspector));
  // FALSE lets the engine complete the attach first, so the later detach has something to detach.
  return FALSE;
}

void BrowserClient::AskToClearCache() {
  // On OK the cache-clear flag is written to the Cache section of the config file and the profile
  // folder is cleared; Cancel does nothing.
  ShowMessageBox(owner_.DialogOwner(), "确定删除缓存吗？", GTK_MESSAGE_OTHER, true, [](bool ok) {
    if (!ok) return;
    WriteIniString(ConfigFilePath(), "Cache", "clearCache", "1");
    ClearProfileFolder();
  });
}

// ---- navigation

gboolean BrowserClient::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* client = static_cast<BrowserClient*>(self);
  // Response decisions go to DecideResponse; only navigation and new-window decisions get past
  // this point.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without an address is left to the engine.
  if (!uri) return FALSE;
  if (g_str_has_prefix(uri, kExternalScheme)) {
    // Ignoring the decision before launching keeps the view from loading the address itself.
    webkit_policy_decision_ignore(decision);
    LaunchExternal(uri);
    return TRUE;
  }
  // Only plain navigations are remembered, so a new-window action is never matched later as a
  // frame document.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) client->RememberFrameNavigation(uri);
  return FALSE;  // the window decides about new windows
}

void BrowserClient::RememberFrameNavigation(const std::string& uri) {
  frameNavigations_.push_back(uri);
  // At most kRememberedNavigations addresses are kept: the 65th push drops the oldest.
  if (frameNavigations_.size() > kRememberedNavigations) frameNavigations_.pop_front();
}

bool BrowserClient::IsFrameNavigation(const std::string& uri) const {
  // A linear search over at most 64 entries; duplicates may be present and any match counts.
  return std::find(frameNavigations_.begin(), frameNavigations_.end(), uri) !=
         frameNavigations_.end();
}

// ---- load errors

gboolean BrowserClient::OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const gchar* failingUri,
                                     GError* error, gpointer) {
  const std::string failed = failingUri ? failingUri : "";
  const char* current = webkit_web_view_get_uri(view);
  int number = LoadErrorNumber(error->domain, error->code);
  // The engine's own error page never shows, whatever the error.
  if (!LoadErrorShown(number, current ? current : "", failed)) return TRUE;
  // A shown error is logged, and the main error page is loaded with the failed address as its
  // content address.
  LogLoadError(number);
  // The page is built from the deployment's vendor site and the start page address.
  std::string page = LoadErrorMainPage(LoadDeployment().vendorSite, StartUrl());
  webkit_web_view_load_alternate_html(view, page.c_str(), failed.c_str(), nullptr);
  return TRUE;
}

void BrowserClient::OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                                          WebKitURIRequest*, gpointer self) {
  auto* client = static_cast<BrowserClient*>(self);
  const char* uri = webkit_web_resource_get_uri(resource);
  // The main resource belongs to OnLoadFailed, so only sub-resources whose address was a
  // remembered navigation get a failure handler.
  if (resource == webkit_web_view_get_main_resource(view)) return;
  if (!uri || !client->IsFrameNavigation(uri)) return;
  // A frame's document: its failure gets the frame page. Tied to the view, so
  // a late failure after the window has gone finds nothing to act on.
  g_signal_connect_object(resource, "failed", G_CALLBACK(OnFrameResourceFailed), view,
                          static_cast<GConnectFlags>(0));
}

void BrowserClient::OnFrameResourceFailed(WebKitWebResource* resource, GError* error,
                                          gpointer view) {
  // The view, not the client, is the user data, so a client already destroyed is looked up again
  // and found null.
  BrowserClient* client = ForView(WEBKIT_WEB_VIEW(view));
  const char* uri = webkit_web_resource_get_uri(resource);
  if (!client || !uri) return;
  int number = LoadErrorNumber(error->domain, error->code);
  // A frame failure is judged with no current address, only the frame's own failing one.
  if (!LoadErrorShown(number, "", uri)) return;
  LogLoadError(number);
  client->ShowFrameErrorPage(uri);
}

void BrowserClient::ShowFrameErrorPage(const std::string& failedUrl) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The failed address and the frame page's HTML become the url and html variables the script
  // reads.
  g_variant_builder_add(&arguments, "{sv}", "url", g_variant_new_string(failedUrl.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "html",
                        g_variant_new_string(LoadErrorFramePage().c_str()));
  // Runs in the script world named vorna-frame-errors with no callback, so neither the result nor
  // an error is observed.
  webkit_web_view_call_async_javascript_function(
      view_, kFillFailedFrames, -1, g_variant_builder_end(&arguments), "vorna-frame-errors",
      nullptr, nullptr, nullptr, nullptr);
}

gboolean BrowserClient::OnTlsErrors(WebKitWebView* view, const gchar* failingUri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                    gpointer) {
  // The certificate is never accepted: the page says why instead.
  std::string page = CertificateErrorPage(failingUri ? failingUri : "", errors,
                                          CertificateChainFacts(certificate));
  // The certificate error page is loaded through its own address, replacing the failed load.
  webkit_web_view_load_uri(view, CertificateErrorPageUri(page).c_str());
  return TRUE;
}

void BrowserClient::OnWebProcessTerminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  // A termination requested through the API is expected and needs nothing.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* client = static_cast<BrowserClient*>(self);
  // The address is read before any reload; an empty one becomes the empty string.
  const std::string current = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  WriteSoftwareLog(u"web process terminated: " +
                   Utf8ToUtf16(reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "memory limit"));
  // Loading starts a new web process, which gets the module and app again.
  if (ReloadAfterCrash(client->startUrl_, current))
    webkit_web_view_load_uri(view, client->startUrl_.c_str());
  else
    client->crashedUri_ = current;  // the view forgets it; F5 still brings it back
}

void BrowserClient::Reload() {
  if (!view_) return;
  const char* uri = webkit_web_view_get_uri(view_);
  // After a crash the view's address is empty, so the remembered address is loaded; otherwise the
  // view reloads what it shows.
  if ((!uri || !*uri) && !crashedUri_.empty())
    webkit_web_view_load_uri(view_, crashedUri_.c_str());
  else
    webkit_web_view_reload(view_);
  // The remembered crash address serves once: any reload clears it.
  crashedUri_.clear();
}

}  // namespace vorna
