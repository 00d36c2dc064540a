/*
 * Dispatches main-window messages to actions supplied by the caller. HandleMainWindowRequest
 * switches on the message number, passes telephony, phone-call, print and full-screen requests to
 * MainWindowActions, and returns 0 for them. Copy-data messages are routed by their kind and
 * wParam to opening a URL outside or printing an invoice, and any other message returns nullopt.
 */
#include "bridge/host/main_window_requests.h"

#include "bridge/host/page_callbacks.h"
#include "bridge/host/print_requests.h"
#include "bridge/open_url_record.h"
#include "config/text_encoding.h"
#include "platform/window_messages.h"

namespace vorna {
namespace {

void RunPhoneCall(const WindowMessage& message, MainWindowActions& actions) {
  // Any lParam other than the landline value reads the mobile ring.
  CallerRing& ring =
      message.lParam == kPhoneCallLandlineRing ? actions.LandlineRing() : actions.MobileRing();
  // wParam is a slot index, so values from kSlots up are dropped without running a script.
  if (message.wParam >= CallerRing::kSlots) return;
  actions.RunScriptInMainFrame(PhoneCallScript(ring.Read(message.wParam)));
}

void RunPrintFeedback(const WindowMessage& message, MainWindowActions& actions) {
  // The order number is taken even when there is no page to tell.
  std::u16string script = HandlePrintFeedback(actions.Queue(), message.lParam);
  actions.RunScriptInMainFrame(Utf16ToUtf8(script));
}

// Unrecognised copy data returns nullopt, like an unknown message, rather than 0.
std::optional<int64_t> HandleCopyData(const WindowMessage& message, MainWindowActions& actions) {
  if (message.copyDataKind == kCopyDataOpenUrl && message.wParam == kCopyDataOpenUrlWParam)
    return actions.OpenUrlOutside(OpenUrlFromPayload(message.payload));
  if (IsPrintInvoiceRequest(message.copyDataKind, message.wParam))
    return HandlePrintInvoiceRequest(actions.Queue(), message.payload.data(),
                                     message.payload.size());
  return std::nullopt;
}

}  // namespace

// Rejects empty URLs and any URL beginning with '-'.
bool IsSafeBrowserArgument(const std::string& url) { return !url.empty() && url[0] != '-'; }

// nullopt means the message was not handled; a value is the reply to send back.
std::optional<int64_t> HandleMainWindowRequest(const WindowMessage& message,
                                               MainWindowActions& actions) {
  switch (message.message) {
    case kUmStartMobileCapture:
      actions.Telephony().StartMobileCapture();
      return 0;
    case kUmStopMobileCapture:
      actions.Telephony().StopMobileCapture();
      return 0;
    case kUmStartLandlineCapture:
      actions.Telephony().StartLandlineCapture();
      return 0;
    case kUmStopLandlineCapture:
      actions.Telephony().StopLandlineCapture();
      return 0;
    case kUmLandlineDevice:
      actions.Telephony().LandlineDeviceMessage(message.wParam);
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
      // Only modes 0 to 2 are applied. Larger values are ignored but still answered with 0.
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
