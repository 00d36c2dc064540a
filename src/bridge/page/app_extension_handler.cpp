/*
 * Runs the page's app functions in the renderer. Execute finds the name in kAppFunctions and calls
 * the member at the same index of kBodies, so the two tables must keep the same order. Each body
 * checks its own arguments and answers through Desktop, RendererDevices or the channel to the main
 * window. Messages to the main window use a cached handle, which is looked up again while it is
 * empty. Print requests and URLs travel as copy data; the drawer, capture and full-screen requests
 * travel as posted messages.
 */
#include "bridge/page/app_extension_handler.h"

#include "bridge/open_url_record.h"
#include "bridge/page/app_functions.h"
#include "config/deployment.h"
#include "config/text_encoding.h"
#include "devices/tags/tag_layout.h"
#include "log/log.h"
#include "platform/window_messages.h"
#include "printing/print_request.h"

namespace vorna {
namespace {

// The state or result returned when a function refuses its arguments.
constexpr int32_t kRejected = 4;
// The state WriteDataToTag returns when the tag name is longer than kMaxTagNameUnits.
constexpr int32_t kTagNameTooLong = 3;
// The paper width printInvoice uses when it gets no integer fourth argument.
constexpr int32_t kPaperWidthWhenNotGiven = 58;

// True only for exactly one argument that passes the given type test, as in OneOf(args,
// &ArgValue::IsBoolean).
bool OneOf(const ArgList& args, bool (ArgValue::*test)() const) {
  return args.size() == 1 && (args[0].*test)();
}

bool FirstIsString(const ArgList& args) { return !args.empty() && args[0].IsString(); }

// The rejection result of functions that answer with objects: an object holding only a state
// field.
ResultValue StateOnly(int32_t state) {
  return ResultValue::Object({{u"state", ResultValue::Integer(state)}});
}

// Compares UTF-16 units with ASCII bytes one by one, without converting the name; the lengths must
// match first.
bool NameEquals(const std::u16string& name, std::string_view ascii) {
  if (name.size() != ascii.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] != static_cast<char16_t>(ascii[i])) return false;
  return true;
}

}  // namespace

// In table order; the dispatch walks both together.
const AppExtensionHandler::Body AppExtensionHandler::kBodies[] = {
    &AppExtensionHandler::RootDefaultBrowser,
    &AppExtensionHandler::GetSoftInfo,
    &AppExtensionHandler::CopyUnicodeText,
    &AppExtensionHandler::CopyText,
    &AppExtensionHandler::PrintInvoice,
    &AppExtensionHandler::HasUsbPrinterConnected,
    &AppExtensionHandler::OpenCrashBox,
    &AppExtensionHandler::IsMultiScreen,
    &AppExtensionHandler::GetViceScreenRegion,
    &AppExtensionHandler::GetScreenCount,
    &AppExtensionHandler::SetExtendDualview,
    &AppExtensionHandler::GetElectronicWeigherInfo,
    &AppExtensionHandler::GetAllComPort,
    &AppExtensionHandler::StartListenPnThread,
    &AppExtensionHandler::CloseListenPnThread,
    &AppExtensionHandler::StartLandlineCapture,
    &AppExtensionHandler::CloseLandlineCapture,
    &AppExtensionHandler::WriteDataToTag,
    &AppExtensionHandler::ReadDataFromTag,
    &AppExtensionHandler::ClearRecord,
    &AppExtensionHandler::SetRfPower,
    &AppExtensionHandler::IsReadCompletion,
    &AppExtensionHandler::IsHasCard,
    &AppExtensionHandler::CreateNewCard,
    &AppExtensionHandler::WriteDataToCard,
    &AppExtensionHandler::ReadDataFromCard,
    &AppExtensionHandler::PlayBuzzer,
    &AppExtensionHandler::HasKeyboard,
    &AppExtensionHandler::SetFullScreen,
};

// Joins the fields as key:value pairs separated by semicolons, with the start URL inserted as
// given.
std::u16string SoftwareInfoText(const std::u16string& startUrl) {
  return u"soft_sign:vornaer_master_pc;soft_name:" + Utf8ToUtf16(kProductName) + u";soft_url:" +
         startUrl + u";soft_version:" + Utf8ToUtf16(kProductVersion);
}

// find gives npos when there is no zero unit, so the whole text is returned.
std::u16string UpToFirstZero(const std::u16string& text) {
  return text.substr(0, text.find(u'\0'));
}

AppExtensionHandler::AppExtensionHandler(ChannelPort& channel, Desktop& desktop,
                                         RendererDevices& devices, std::u16string startUrl)
    : channel_(channel),
      desktop_(desktop),
      devices_(devices),
      startUrl_(std::move(startUrl)),
      mainWindow_(channel.FindMainWindow()) {}

void AppExtensionHandler::Execute(const std::u16string& name, const ArgList& args,
                                  ResultValue& result, std::u16string& exception) {
  // Checked at compile time: a body added or removed on only one side breaks the build, though a
  // swapped order is not detected.
  static_assert(std::size(kBodies) == kAppFunctions.size());
  for (size_t i = 0; i < kAppFunctions.size(); ++i) {
    if (NameEquals(name, kAppFunctions[i].name)) {
      result = (this->*kBodies[i])(args);
      return;
    }
  }
  // Only an unknown name reaches this point; argument errors are answered inside the bodies.
  exception = kUnknownFunction;
}

const WindowHandle& AppExtensionHandler::MainWindowForForwarding() {
  // An empty handle means an earlier lookup failed, so each forwarding call retries until one
  // lookup succeeds; the handle found is then kept.
  if (!mainWindow_) mainWindow_ = channel_.FindMainWindow();
  return mainWindow_;
}

bool AppExtensionHandler::PostToMainWindow(uint32_t message, uint64_t wParam) {
  const WindowHandle& window = MainWindowForForwarding();
  // False when there is still no main window or the post fails; lParam is always 0.
  return window && channel_.Post(window, message, wParam, 0);
}

ResultValue AppExtensionHandler::RootDefaultBrowser(const ArgList& args) {
  // A missing, non-string or empty URL answers false without anything being sent.
  if (!FirstIsString(args) || args[0].text.empty()) return ResultValue::Boolean(false);
  const std::u16string& url = args[0].text;
  // The cached handle as it is: an empty one reaches nobody and answers 0.
  // Undelivered counts as opened, as a window that never answers 30 would.
  int64_t reply =
      channel_
          .SendCopyData(mainWindow_, kCopyDataOpenUrlWParam, kCopyDataOpenUrl, OpenUrlPayload(url))
          .value_or(kOpenUrlOpened);
  // Only an explicit failure reply from the main window makes the renderer try to open the URL
  // itself.
  if (reply == kOpenUrlFailed) return ResultValue::Boolean(desktop_.OpenUrl(url));
  return ResultValue::Boolean(true);
}

ResultValue AppExtensionHandler::GetSoftInfo(const ArgList&) {
  return ResultValue::String(SoftwareInfoText(startUrl_));
}

ResultValue AppExtensionHandler::CopyUnicodeText(const ArgList& args) {
  if (!FirstIsString(args)) return ResultValue::Boolean(false);
  // Text after the first zero unit is dropped before copying.
  return ResultValue::Boolean(desktop_.CopyUnicodeText(UpToFirstZero(args[0].text)));
}

ResultValue AppExtensionHandler::CopyText(const ArgList& args) {
  if (!FirstIsString(args)) return ResultValue::Boolean(false);
  return ResultValue::Boolean(desktop_.CopyUtf8Text(Utf16ToUtf8(UpToFirstZero(args[0].text))));
}

ResultValue AppExtensionHandler::PrintInvoice(const ArgList& args) {
  // The order number and template must be strings and the third argument an integer; anything else
  // answers false.
  if (args.size() < 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsInteger())
    return ResultValue::Boolean(false);
  int32_t paperWidth =
      args.size() > 3 && args[3].IsInteger() ? args[3].AsInt32() : kPaperWidthWhenNotGiven;
  const std::u16string& orderNumber = args[0].text;
  const std::u16string& templateText = args[1].text;
  // An empty template queues nothing but still answers true.
  if (templateText.empty()) return ResultValue::Boolean(true);
  // The page is told when its receipt cannot reach the print queue: it must
  // never wait for feedback that will not come.
  if (kPrintRequestFixedSize + 2 * templateText.size() > kMaxChannelPayload) {
    WriteWebLog(u"打印请求未送出：模板过长（" + Utf8ToUtf16(std::to_string(templateText.size())) +
                u"个字符），订单号：" + orderNumber);
    return ResultValue::Boolean(false);
  }
  const WindowHandle& window = MainWindowForForwarding();
  // Fails when there is no main window or SendCopyData brings back no reply; any reply at all, 0
  // included, counts as delivered.
  if (!window || !channel_.SendCopyData(
                     window, kCopyDataPrintInvoice, kCopyDataPrintInvoice,
                     PackPrintRequest(paperWidth, args[2].AsInt32(), orderNumber, templateText))) {
    WriteWebLog(u"打印请求未送出：主窗口没有应答，订单号：" + orderNumber);
    return ResultValue::Boolean(false);
  }
  return ResultValue::Boolean(true);
}

ResultValue AppExtensionHandler::HasUsbPrinterConnected(const ArgList&) {
  return ResultValue::Boolean(devices_.HasUsbPrinterConnected());
}

ResultValue AppExtensionHandler::OpenCrashBox(const ArgList&) {
  // The post's result is ignored, and the page gets an unset result either way.
  PostToMainWindow(kUmOpenCashDrawer, 0);
  return ResultValue::Unset();
}

ResultValue AppExtensionHandler::IsMultiScreen(const ArgList&) {
  return ResultValue::Boolean(desktop_.MonitorCount() > 1);
}

ResultValue AppExtensionHandler::GetViceScreenRegion(const ArgList&) {
  // Stays all zeros when there is only one monitor, so the page always receives four integers.
  std::array<int, 4> region{0, 0, 0, 0};
  if (desktop_.MonitorCount() > 1) region = desktop_.SecondScreenRegion();
  std::vector<ResultValue> elements;
  for (int v : region) elements.push_back(ResultValue::Integer(v));
  return ResultValue::Array(std::move(elements));
}

ResultValue AppExtensionHandler::GetScreenCount(const ArgList&) {
  int count = desktop_.MonitorCount();
  // Zero monitors and one monitor both report 1.
  return ResultValue::Integer(count < 2 ? 1 : count);
}

ResultValue AppExtensionHandler::SetExtendDualview(const ArgList&) {
  return ResultValue::Boolean(desktop_.ExtendDesktop());
}

ResultValue AppExtensionHandler::GetElectronicWeigherInfo(const ArgList& args) {
  // The port name is taken from the arguments; the reading's state and its three strings are
  // returned unchanged.
  ScaleReading reading = devices_.ReadScale(ScalePortNameFrom(args));
  return ResultValue::Object({{u"state", ResultValue::Integer(reading.state)},
                              {u"weight", ResultValue::String(reading.weight)},
                              {u"price", ResultValue::String(reading.price)},
                              {u"total", ResultValue::String(reading.total)}});
}

ResultValue AppExtensionHandler::GetAllComPort(const ArgList&) {
  std::vector<ResultValue> ports;
  for (std::u16string& port : devices_.ComPorts())
    ports.push_back(ResultValue::String(std::move(port)));
  return ResultValue::Array(std::move(ports));
}

ResultValue AppExtensionHandler::StartListenPnThread(const ArgList&) {
  // Only this start call reports whether its message was posted; the stop call and the landline
  // calls return an unset result.
  return ResultValue::Boolean(PostToMainWindow(kUmStartMobileCapture, 0));
}

ResultValue AppExtensionHandler::CloseListenPnThread(const ArgList&) {
  PostToMainWindow(kUmStopMobileCapture, 0);
  return ResultValue::Unset();
}

ResultValue AppExtensionHandler::StartLandlineCapture(const ArgList&) {
  PostToMainWindow(kUmStartLandlineCapture, 0);
  return ResultValue::Unset();
}

ResultValue AppExtensionHandler::CloseLandlineCapture(const ArgList&) {
  PostToMainWindow(kUmStopLandlineCapture, 0);
  return ResultValue::Unset();
}

ResultValue AppExtensionHandler::WriteDataToTag(const ArgList& args) {
  int32_t written = 0;
  int32_t state = kRejected;
  // Anything other than a single argument, or an argument that is not a tag request, leaves the
  // state at kRejected and the count at 0.
  if (args.size() == 1) {
    // A name no tag can hold is refused before any reader is asked.
    if (std::optional<TagWriteRequest> tag = TagWriteRequestFrom(args[0]))
      state =
          tag->name.size() > kMaxTagNameUnits ? kTagNameTooLong : devices_.WriteTags(*tag, written);
  }
  return ResultValue::Object({{u"state", ResultValue::Integer(state)},
                              {u"successTagCount", ResultValue::Integer(written)}});
}

ResultValue AppExtensionHandler::ReadDataFromTag(const ArgList&) { return devices_.ReadTags(); }

ResultValue AppExtensionHandler::ClearRecord(const ArgList&) {
  devices_.ClearTagRecord();
  return ResultValue::Unset();
}

ResultValue AppExtensionHandler::SetRfPower(const ArgList& args) {
  // Requires exactly one numeric argument; anything else gives the integer rejection.
  if (!OneOf(args, &ArgValue::IsNumber)) return ResultValue::Integer(kRejected);
  return ResultValue::Integer(devices_.SetRfPower(args[0].number));
}

ResultValue AppExtensionHandler::IsReadCompletion(const ArgList&) {
  return ResultValue::Boolean(devices_.IsReadCompletion());
}

ResultValue AppExtensionHandler::IsHasCard(const ArgList& args) {
  if (!OneOf(args, &ArgValue::IsBoolean)) return StateOnly(kRejected);
  std::u16string uid;
  int32_t state = devices_.DetectCard(args[0].boolean, uid);
  // The uid is sent only when the state is 0; every other state sends an empty string.
  return ResultValue::Object({{u"uid", ResultValue::String(state == 0 ? uid : u"")},
                              {u"state", ResultValue::Integer(state)}});
}

ResultValue AppExtensionHandler::CreateNewCard(const ArgList& args) {
  // Creating and writing share the same argument check and request type and differ only in the
  // device call.
  if (args.size() != 1) return ResultValue::Integer(kRejected);
  std::optional<CardWriteRequest> card = CardWriteRequestFrom(args[0]);
  return ResultValue::Integer(card ? devices_.CreateCard(*card) : kRejected);
}

ResultValue AppExtensionHandler::WriteDataToCard(const ArgList& args) {
  if (args.size() != 1) return ResultValue::Integer(kRejected);
  std::optional<CardWriteRequest> card = CardWriteRequestFrom(args[0]);
  return ResultValue::Integer(card ? devices_.WriteCard(*card) : kRejected);
}

ResultValue AppExtensionHandler::ReadDataFromCard(const ArgList& args) {
  if (args.size() != 1) return StateOnly(kRejected);
  std::optional<CardReadRequest> request = CardReadRequestFrom(args[0]);
  // A valid request returns the reading exactly as the device layer built it.
  return request ? devices_.ReadCard(*request) : StateOnly(kRejected);
}

ResultValue AppExtensionHandler::PlayBuzzer(const ArgList& args) {
  // A single integer argument is passed on as an int32 value.
  if (!OneOf(args, &ArgValue::IsInteger)) return ResultValue::Integer(kRejected);
  return ResultValue::Integer(devices_.Beep(args[0].AsInt32()));
}

ResultValue AppExtensionHandler::HasKeyboard(const ArgList&) {
  return ResultValue::Boolean(desktop_.HasKeyboard());
}

ResultValue AppExtensionHandler::SetFullScreen(const ArgList& args) {
  if (args.size() != 1) return ResultValue::Integer(kRejected);
  uint64_t mode;
  // undefined toggles (2), true enters (1) and false leaves (0), matching the main window's
  // SetFullScreen modes; any other type is refused.
  if (args[0].IsUndefined())
    mode = 2;
  else if (args[0].IsBoolean())
    mode = args[0].boolean ? 1 : 0;
  else
    return ResultValue::Integer(kRejected);
  // Returns 0 when the message was posted and 1 when there is no main window or the post fails;
  // whether the window actually changed is not reported.
  return ResultValue::Integer(PostToMainWindow(kUmSetFullScreen, mode) ? 0 : 1);
}

}  // namespace vorna
