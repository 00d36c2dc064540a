/*
 * Drives HandleMainWindowRequest with hand-built WindowMessages against RecordingActions, which
 * stands in for the main window and records scripts run in the main frame, full-screen modes,
 * outside-browser opens, the print queue, the two caller rings and telephony requests. Each test
 * sends messages, then checks the recorded effects and the reply, where nullopt means the message
 * was left to the window itself.
 */
#include <gtest/gtest.h>

#include "bridge/host/main_window_requests.h"
#include "bridge/open_url_record.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"
#include "temp_dir.h"

namespace vorna::test {
namespace {

// Turns each telephony request into a line in calls, so one vector shows which requests arrived
// and in what order.
class RecordingTelephony : public TelephonyRequests {
 public:
  std::vector<std::string> calls;
  void StartMobileCapture() override { calls.push_back("start mobile"); }
  void StopMobileCapture() override { calls.push_back("stop mobile"); }
  void StartLandlineCapture() override { calls.push_back("start landline"); }
  void StopLandlineCapture() override { calls.push_back("stop landline"); }
  void LandlineDeviceMessage(uint64_t kind) override {
    calls.push_back("landline device " + std::to_string(kind));
  }
};

class RecordingActions : public MainWindowActions {
 public:
  // False makes RunScriptInMainFrame fail without recording, as when no page is loaded.
  bool hasPage = true;
  std::vector<std::string> scripts;
  std::vector<int> fullScreen;
  std::vector<std::string> openedUrls;
  // What OpenUrlOutside answers; a test switches it to see the handler pass the browser's answer
  // back as its reply.
  int64_t openReply = kOpenUrlOpened;
  PrintQueue queue;
  CallerRing landline{36};
  CallerRing mobile{64};
  RecordingTelephony telephony;

  bool RunScriptInMainFrame(const std::string& script) override {
    if (!hasPage) return false;
    scripts.push_back(script);
    return true;
  }
  void SetFullScreen(int mode) override { fullScreen.push_back(mode); }
  int64_t OpenUrlOutside(const std::string& url) override {
    openedUrls.push_back(url);
    return openReply;
  }
  PrintQueue& Queue() override { return queue; }
  CallerRing& LandlineRing() override { return landline; }
  CallerRing& MobileRing() override { return mobile; }
  TelephonyRequests& Telephony() override { return telephony; }
};

// Builds a message with no copy-data kind or payload, for requests carried in wParam and lParam
// alone.
WindowMessage Message(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

class MainWindowRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramDirectory(dir_.Path()); }  // logs go to the temp folder
  std::optional<int64_t> Handle(const WindowMessage& m) {
    return HandleMainWindowRequest(m, actions_);
  }
  TempDir dir_;
  RecordingActions actions_;
};

TEST_F(MainWindowRequestsTest, PhoneCallReadsTheRingSlotAndQuotesTheNumber) {
  // Five fillers take slots 0 to 4, so the next Store lands in slot 5 and returns it; the quoted
  // number below then goes to slot 6.
  for (int i = 0; i < 5; ++i) actions_.mobile.Store("000");
  ASSERT_EQ(actions_.mobile.Store("12345"), 5u);
  actions_.landline.Store("02988887777");
  // A quote, a backslash and a newline check that the number stays inside the quoted argument
  // instead of ending the script.
  actions_.mobile.Store("\");alert(1);//\\\n");

  EXPECT_EQ(Handle(Message(kUmPhoneCall, 5, 0)), 0);
  // wParam 0 with the landline lParam reads slot 0 of the landline ring, where 02988887777 went.
  EXPECT_EQ(Handle(Message(kUmPhoneCall, 0, kPhoneCallLandlineRing)), 0);
  EXPECT_EQ(Handle(Message(kUmPhoneCall, 6, 7)), 0);  // any other lParam: the mobile ring
  EXPECT_EQ(Handle(Message(kUmPhoneCall, 8, 0)), 0);  // out of range: nothing runs
  // In the third script each quote and backslash gains a backslash and the newline becomes the two
  // characters \n.
  EXPECT_EQ(actions_.scripts,
            (std::vector<std::string>{"phoneCall(\"12345\");", "phoneCall(\"02988887777\");",
                                      "phoneCall(\"\\\");alert(1);//\\\\\\n\");"}));
}

TEST_F(MainWindowRequestsTest, PrintFeedbackTakesTheOldestOrderNumber) {
  // Sent as copy data with kCopyDataPrintInvoice as both wParam and kind, the pair the handler
  // takes as a print request.
  std::vector<uint8_t> record = PackPrintRequest(58, 1, u"A1", u"<p>x</p>");
  WindowMessage print = Message(kWmCopyData, kCopyDataPrintInvoice);
  print.copyDataKind = kCopyDataPrintInvoice;
  print.payload = record;
  EXPECT_EQ(Handle(print), 0);
  ASSERT_EQ(actions_.queue.pendingJobs(), 1u);
  PrintJob job = actions_.queue.pop();  // records A1 for its feedback, as the print thread does
  EXPECT_EQ(job.orderNumber, u"A1");

  // Feedback takes A1, the oldest popped order, and passes lParam as the second quoted argument.
  EXPECT_EQ(Handle(Message(kUmPrintFeedback, 0, 0)), 0);
  EXPECT_EQ(Handle(Message(kUmPrintFeedback, 0, 2)), 0);  // no order left
  EXPECT_EQ(actions_.scripts, (std::vector<std::string>{"printInvoiceFeedBack(\"A1\",\"0\");",
                                                        "printInvoiceFeedBack(\"\",\"2\");"}));
}

TEST_F(MainWindowRequestsTest, WithoutAPageTheFeedbackIsDroppedAndItsOrderGone) {
  for (const char16_t* order : {u"A1", u"A2"}) {
    PrintJob job;
    job.type = kPrintJobReceipt;
    job.orderNumber = order;
    actions_.queue.push(job);
  }
  // Popping both jobs leaves A1 and then A2 waiting for feedback, oldest first.
  actions_.queue.pop();
  actions_.queue.pop();
  actions_.hasPage = false;
  // With no page the script cannot run, yet A1 is still used up, so the next feedback reports A2.
  Handle(Message(kUmPrintFeedback, 0, 1));
  actions_.hasPage = true;
  Handle(Message(kUmPrintFeedback, 0, 1));
  EXPECT_EQ(actions_.scripts, (std::vector<std::string>{"printInvoiceFeedBack(\"A2\",\"1\");"}));
}

TEST_F(MainWindowRequestsTest, OpenUrlRequestRepliesWhatTheOutsideBrowserGave) {
  WindowMessage open = Message(kWmCopyData, kCopyDataOpenUrlWParam);
  open.copyDataKind = kCopyDataOpenUrl;
  // The handler hands the outside browser UTF-8 text, as the check on openedUrls below shows.
  open.payload = OpenUrlPayload(u"http://价.example/?a=1");
  EXPECT_EQ(Handle(open), kOpenUrlOpened);
  actions_.openReply = kOpenUrlFailed;
  EXPECT_EQ(Handle(open), kOpenUrlFailed);
  EXPECT_EQ(actions_.openedUrls[0], "http://价.example/?a=1");

  // Codes that are not the pair of a known request are not ours.
  WindowMessage other = open;
  other.wParam = kCopyDataOpenUrl;
  EXPECT_EQ(Handle(other), std::nullopt);
  // Still two: the mismatched message reached no browser.
  EXPECT_EQ(actions_.openedUrls.size(), 2u);
}

TEST_F(MainWindowRequestsTest, PrintMessagesReachTheQueueAndOthersDoNot) {
  std::vector<uint8_t> record = PackPrintRequest(58, 1, u"A1", u"t");
  // Aggregate order: message, wParam, lParam, copy-data kind, payload.
  WindowMessage print{kWmCopyData, kCopyDataPrintInvoice, 0, kCopyDataPrintInvoice, record};
  EXPECT_EQ(Handle(print), 0);
  EXPECT_EQ(actions_.queue.pop().orderNumber, u"A1");
  EXPECT_EQ(Handle({kUmPrintFeedback, 0, 3, 0, {}}), 0);
  EXPECT_EQ(actions_.scripts, std::vector<std::string>{"printInvoiceFeedBack(\"A1\",\"3\");"});
  // Opening the cash drawer is queued as a print job rather than done at once.
  EXPECT_EQ(Handle({kUmOpenCashDrawer, 0, 0, 0, {}}), 0);
  EXPECT_EQ(actions_.queue.pop().type, kPrintJobOpenCashDrawer);

  // A record under the open-URL codes is an open-URL request, never a print.
  WindowMessage openUrl{kWmCopyData, kCopyDataOpenUrlWParam, 0, kCopyDataOpenUrl, record};
  Handle(openUrl);
  EXPECT_EQ(actions_.openedUrls.size(), 1u);
  EXPECT_EQ(Handle({kWmClose, 0, 0, 0, {}}), std::nullopt);  // the window's own
  // Neither the open-URL record nor the close message added a job.
  EXPECT_EQ(actions_.queue.pendingJobs(), 0u);
}

// Text starting with a dash, and empty text, are refused so a page cannot hand the outside browser
// an option.
TEST(OutsideBrowser, OptionLikeTextNeverReachesItsCommandLine) {
  EXPECT_TRUE(IsSafeBrowserArgument("http://a.example/"));
  EXPECT_TRUE(IsSafeBrowserArgument("www.example.com"));
  EXPECT_FALSE(IsSafeBrowserArgument("--renderer-cmd-prefix=touch /tmp/x"));
  EXPECT_FALSE(IsSafeBrowserArgument("-h"));
  EXPECT_FALSE(IsSafeBrowserArgument(""));
}

TEST_F(MainWindowRequestsTest, WindowRequests) {
  Handle(Message(kUmSetFullScreen, 1));
  Handle(Message(kUmSetFullScreen, 2));
  Handle(Message(kUmSetFullScreen, 3));  // not a mode: nothing
  EXPECT_EQ(actions_.fullScreen, (std::vector<int>{1, 2}));

  EXPECT_EQ(Handle(Message(kUmOpenCashDrawer)), 0);
  // Both device arrivals return 0, yet with the cash drawer only two jobs are pending, so just one
  // arrival queued a printer search.
  EXPECT_EQ(Handle(Message(kWmDeviceChange, kDbtDeviceArrival, kDbtDevTypDeviceInterface)), 0);
  EXPECT_EQ(Handle(Message(kWmDeviceChange, kDbtDeviceArrival, 2)), 0);
  ASSERT_EQ(actions_.queue.pendingJobs(), 2u);
  EXPECT_EQ(actions_.queue.pop().type, kPrintJobOpenCashDrawer);
  EXPECT_EQ(actions_.queue.pop().type, kPrintJobFindPrinters);

  // Each telephony message carries wParam 2; only the landline device request passes it on, as its
  // recorded kind.
  for (uint32_t telephony : {kUmStartMobileCapture, kUmStopMobileCapture, kUmStartLandlineCapture,
                             kUmStopLandlineCapture, kUmLandlineDevice})
    EXPECT_EQ(Handle(Message(telephony, 2)), 0);
  EXPECT_EQ(actions_.telephony.calls,
            (std::vector<std::string>{"start mobile", "stop mobile", "start landline",
                                      "stop landline", "landline device 2"}));
  // Close and command messages are left to the window, and no request in this test ran a script.
  EXPECT_EQ(Handle(Message(kWmClose)), std::nullopt);
  EXPECT_EQ(Handle(Message(kWmCommand, 105)), std::nullopt);
  EXPECT_TRUE(actions_.scripts.empty());
}

}  // namespace
}  // namespace vorna::test
