// The web-extension module WebKit loads into every web process: defines the
// page's `app` object in every frame of the merchant's origins, adds the
// identification headers to every request and copies console output and
// uncaught errors to the logs.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <optional>

#include "bridge/page/app_extension_handler.h"
#include "bridge/page/app_object.h"
#include "bridge/page/identification_headers.h"
#include "config/app_origins.h"
#include "config/deployment.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"

namespace vorna {
namespace {

struct RendererBridge {
  std::unique_ptr<ChannelPort> channel = MakeWindowChannelPort();
  std::unique_ptr<Desktop> desktop = MakeSystemDesktop();
  std::unique_ptr<RendererDevices> devices = MakeRendererDevices();
  std::unique_ptr<AppExtensionHandler> handler;
  std::optional<AppOrigins> origins;  // whose frames get app
};

RendererBridge& Bridge() {
  static RendererBridge bridge;
  return bridge;
}

// The origin of the frame's new document, as the page itself would read it.
// A document that inherits its origin (about:blank, srcdoc, a frame made by
// script) reports its parent's; a sandboxed or data: one reports "null".
std::string DocumentOrigin(JSCContext* context) {
  std::string origin;
  if (JSCValue* value = jsc_context_evaluate(context, "self.origin", -1)) {
    if (jsc_value_is_string(value)) {
      gchar* text = jsc_value_to_string(value);
      origin = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }
  jsc_context_clear_exception(context);
  return origin;
}

// Whether the frame's new document may have app. A document loaded from the
// network must also come from an allowed address: its address is the
// engine's, which no script can dress up the way it can a window it reaches.
bool FrameMayHaveApp(WebKitFrame* frame, JSCContext* context) {
  const AppOrigins& origins = *Bridge().origins;
  if (origins.AllowsEveryOrigin()) return true;
  const gchar* uri = webkit_frame_get_uri(frame);
  if (uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:")) &&
      !origins.Allows(uri))
    return false;
  return origins.Allows(DocumentOrigin(context));
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  // Anyone else's frame stays a plain browser frame, without the name app.
  if (FrameMayHaveApp(frame, context)) DefineAppObject(context, *Bridge().handler);
  g_object_unref(context);
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
    AddIdentificationHeaders(headers);
  return FALSE;
}

void OnConsoleMessage(WebKitWebPage*, WebKitConsoleMessage* message, gpointer) {
  const gchar* text = webkit_console_message_get_text(message);
  std::u16string wide = Utf8ToUtf16(text ? text : "");
  // An uncaught exception surfaces as an error from the JavaScript source.
  if (webkit_console_message_get_source(message) == WEBKIT_CONSOLE_MESSAGE_SOURCE_JAVASCRIPT &&
      webkit_console_message_get_level(message) == WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR)
    WriteCrashLog(wide);
  else
    WriteWebLog(wide);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
}

std::string LookupString(GVariant* dictionary, const char* key) {
  const gchar* value = nullptr;
  if (g_variant_lookup(dictionary, key, "&s", &value) && value) return value;
  return {};
}

// Takes the browser's program directory and the origins that get app;
// returns the start page address.
std::string ReadStartupData(const GVariant* userData, RendererBridge& bridge) {
  auto* dictionary = const_cast<GVariant*>(userData);
  std::string startUrl;
  if (dictionary && g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT)) {
    std::string directory = LookupString(dictionary, "programDirectory");
    if (!directory.empty()) {
      if (directory.back() != '/') directory.push_back('/');
      SetProgramDirectory(directory);
    }
    startUrl = LookupString(dictionary, "startUrl");
    bridge.origins = AppOrigins::Parse(LookupString(dictionary, "appOrigins"));
  }
  // The browser decides (and logs a malformed value once); this is for a
  // browser that did not say.
  if (!bridge.origins) bridge.origins = AppOriginsOf(LoadDeployment());
  return startUrl.empty() ? StartUrl() : startUrl;
}

}  // namespace
}  // namespace vorna

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  vorna::RendererBridge& bridge = vorna::Bridge();
  std::string startUrl = vorna::ReadStartupData(userData, bridge);
  bridge.handler = std::make_unique<vorna::AppExtensionHandler>(
      *bridge.channel, *bridge.desktop, *bridge.devices, vorna::Utf8ToUtf16(startUrl));
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(vorna::OnWindowObjectCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(vorna::OnPageCreated), nullptr);
}
