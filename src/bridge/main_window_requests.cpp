/*
 * Dispatches the main window's messages by message code. Phone calls and print feedback become
 * scripts run in the main frame, while cash drawer and device changes become print jobs. Full
 * screen goes to the window, and WM_COPYDATA is split by its kind into URL opening and print
 * requests. Handled messages reply 0, except copy data, whose reply comes from its handler.
 * Unknown messages, and copy data of an unknown kind, give nullopt so the caller can handle them.
 */
#include "bridge/main_window_requests.h"

#include "config/text_encoding.h"
#include "bridge/bridge_messages.h"
#include "log/log.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"

namespace vorna {
namespace {

void RunPhoneCall(const WindowMessage& message, MainWindowActions& actions) {
  // lParam picks the ring: the landline code selects the landline ring and any other value the
  // mobile one, while wParam is the slot index.
  CallerRing& ring =
      message.lParam == kPhoneCallLandlineRing ? actions.LandlineRing() : actions.MobileRing();
  // A slot index at or past the ring's size runs no script.
  if (message.wParam >= CallerRing::kSlots) return;
  actions.RunScriptInMainFrame(PhoneCallScript(ring.Read(message.wParam)));
}

void RunPrintFeedback(const WindowMessage& message, MainWindowActions& actions) {
  // The order number is taken even when there is no page to tell.
  std::u16string script = HandlePrintFeedback(actions.Queue(), message.lParam);
  actions.RunScriptInMainFrame(Utf16ToUtf8(script));
}

std::optional<int64_t> HandleCopyData(const WindowMessage& message,
                                      MainWindowActions& actions) {
  // The URL kind must match in both dwData and wParam, just as print requests must.
  if (message.copyDataKind == kCopyDataOpenUrl && message.wParam == kCopyDataOpenUrlWParam)
    return actions.OpenUrlOutside(OpenUrlFromPayload(message.payload));
  if (IsPrintInvoiceRequest(message.copyDataKind, message.wParam))
    return HandlePrintInvoiceRequest(actions.Queue(), message.payload.data(),
                                     message.payload.size());
  return std::nullopt;
}

}  // namespace

std::string PhoneCallScript(const std::string& number) {
  return "phoneCall(" + Utf16ToUtf8(JavaScriptStringLiteral(Utf8ToUtf16(number))) + ");";
}

bool IsSafeBrowserArgument(const std::string& url) { return !url.empty() && url[0] != '-'; }

std::string OpenUrlFromPayload(const std::vector<uint8_t>& payload) {
  std::u16string url = Utf16FromLeBytes(payload.data(), payload.size());
  return Utf16ToUtf8(url.substr(0, url.find(u'\0')));
}

std::optional<int64_t> HandleMainWindowRequest(const WindowMessage& message,
                                               MainWindowActions& actions) {
  switch (message.message) {
    case kUmStartMobileCapture:
    case kUmStopMobileCapture:
    case kUmStartLandlineCapture:
    case kUmStopLandlineCapture:
    case kUmLandlineDevice:
      // The telephony capture is not part of this client yet; the requests
      // are accepted and do nothing.
      return 0;
    case kUmPhoneCall:
      RunPhoneCall(message, actions);
      return 0;
    case kUmPrintFeedback:
      RunPrintFeedback(message, actions);
      return 0;
    case kUmOpenCashDrawer:
      HandleOpenCashDrawer(actions.Queue());
      return 0;
    case kUmSetFullScreen:
      // Modes above 2 change nothing but are still answered with 0.
      if (message.wParam <= 2) actions.SetFullScreen(static_cast<int>(message.wParam));
      return 0;
    case kWmDeviceChange:
      HandleDeviceChangeMessage(actions.Queue(), message.wParam,
                                static_cast<uint32_t>(message.lParam));
      return 0;
    case kWmCopyData:
      return HandleCopyData(message, actions);
    default:
      return std::nullopt;
  }
}

}  // namespace vorna
