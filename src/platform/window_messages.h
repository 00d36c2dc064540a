#pragma once
// Every window message, command code and WM_COPYDATA request the client's
// processes exchange with the main window, named once. The numbers are the
// protocol between processes of different builds: they never change.
#include <cstdint>

namespace vorna {

// ---- standard messages
inline constexpr uint32_t kWmClose = 0x0010;     // close the window (the page may refuse)
inline constexpr uint32_t kWmCopyData = 0x004A;  // a request with bytes: dwData + payload, sent
inline constexpr uint32_t kWmCommand = 0x0111;   // a command: low word of wParam, lParam argument
inline constexpr uint32_t kWmDeviceChange = 0x0219;  // wParam event, lParam device type

// WM_DEVICECHANGE: only device-interface arrival and removal matter.
inline constexpr uint64_t kDbtDeviceArrival = 0x8000;
inline constexpr uint64_t kDbtDeviceRemoveComplete = 0x8004;
inline constexpr uint32_t kDbtDevTypDeviceInterface = 5;

// Ours alone: a second start asks the window to show itself
// maximized and come to the front. Sent; the window answers kActivated.
inline constexpr uint32_t kChannelActivate = 0x10001;
inline constexpr int64_t kActivated = 1;

// ---- WM_COMMAND codes of the main window (low word of wParam)
enum WindowCommand : int {
  kCommandExit = 105,  // close every window
  kCommandBack = 200,  // the navigation buttons of windows with controls
  kCommandForward = 201,
  kCommandReload = 202,
  kCommandStop = 203,
  kCommandUpgradeReady = 32001,     // the upgrade package is downloaded: install it
  kCommandDownloadError = 32002,    // message box "文件下载出错"
  kCommandUpgradeProgress = 32003,  // lParam percent: the upgrade progress window
  kCommandPageLoaded = 32006,       // a load ended: the loading dialog goes
  kCommandFileDownloaded = 32007,   // a file download finished: the finished window
  kCommandReloadStartPage = 32008,  // stop loading, then load the start page
};

// ---- custom messages (posted unless said otherwise)
inline constexpr uint32_t kUmStartMobileCapture = 32601;    // from the page; 0, 0
inline constexpr uint32_t kUmStopMobileCapture = 32602;     // from the page; 0, 0
inline constexpr uint32_t kUmPhoneCall = 32603;             // wParam ring slot, lParam ring
inline constexpr uint32_t kUmStartLandlineCapture = 32604;  // from the page; 0, 0
inline constexpr uint32_t kUmStopLandlineCapture = 32605;   // from the page; 0, 0
inline constexpr uint32_t kUmPrintFeedback = 32606;         // print thread; lParam result code
inline constexpr uint32_t kUmOpenCashDrawer = 32607;        // from the page; 0, 0
inline constexpr uint32_t kUmLandlineDevice = 32608;        // sent; wParam 2 open, 3 close
inline constexpr uint32_t kUmSetFullScreen = 32609;         // wParam 0 leave, 1 enter, 2 toggle

// UM_PHONE_CALL: lParam 3 names the landline ring, anything else the mobile ring.
inline constexpr int64_t kPhoneCallLandlineRing = 3;

// ---- WM_COPYDATA requests, each a (dwData, wParam) pair; both are sent
// The URL as UTF-16LE with its terminating zero unit; replies 0 opened, 30 not.
inline constexpr uint64_t kCopyDataOpenUrl = 3243;
inline constexpr uint64_t kCopyDataOpenUrlWParam = 3256;
inline constexpr int64_t kOpenUrlOpened = 0;
inline constexpr int64_t kOpenUrlFailed = 30;
// The print request record (printing/print_request.h) in both dwData and wParam; replies 0.
inline constexpr uint64_t kCopyDataPrintInvoice = 6326;

}  // namespace vorna
