// The main window's handling of the print messages and the page callbacks'
// string literals.
#include "bridge/host/print_requests.h"

#include <gtest/gtest.h>

#include "bridge/host/page_callbacks.h"
#include "platform/window_messages.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"
#include "program_dir_test.h"

namespace vorna {
namespace {

using test::ProgramDirTest;

TEST(JavaScriptStringLiteral, EscapesWhatWouldEndOrBreakTheLiteral) {
  struct Case {
    std::u16string value;
    std::u16string literal;
  } cases[] = {
      {u"A1", u"\"A1\""},
      {u"", u"\"\""},
      {u"订单-1 #2 'x'", u"\"订单-1 #2 'x'\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\b", u"\"a\\\\b\""},
      {u"a\nb\rc", u"\"a\\nb\\rc\""},
      {u"\u2028\u2029", u"\"\\u2028\\u2029\""},
      {u"\");alert(1);(\"", u"\"\\\");alert(1);(\\\"\""},
      // UTF-8 cannot carry an unpaired surrogate: it travels as an escape.
      {u"S\xD800", u"\"S\\uD800\""},
      {u"\xDC00"
       u"a\xD83D",
       u"\"\\uDC00a\\uD83D\""},
      {u"😀", u"\"😀\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JavaScriptStringLiteral(c.value), c.literal);
}

class PrintMessagesTest : public ProgramDirTest {
 protected:
  PrintQueue queue_;
};

// Only the pair in which both values are 6326 counts as the request. A different value in either
// position is refused.
TEST_F(PrintMessagesTest, PrintInvoiceRequestQueuesAReceiptJobAndRepliesZero) {
  EXPECT_TRUE(IsPrintInvoiceRequest(6326, 6326));
  EXPECT_FALSE(IsPrintInvoiceRequest(6326, 3256));
  EXPECT_FALSE(IsPrintInvoiceRequest(3243, 6326));

  // The fields reappear in the queued job: 80 as paperWidth, 2 as copies, then the order number
  // and the template text.
  std::vector<uint8_t> record = PackPrintRequest(80, 2, u"A1", u"hello");
  EXPECT_EQ(HandlePrintInvoiceRequest(queue_, record.data(), record.size()), 0);
  ASSERT_EQ(queue_.pendingJobs(), 1u);
  PrintJob job = queue_.pop();
  EXPECT_EQ(job.type, kPrintJobReceipt);
  EXPECT_EQ(job.orderNumber, u"A1");
  EXPECT_EQ(job.templateText, u"hello");
  EXPECT_EQ(job.copies, 2);
  EXPECT_EQ(job.paperWidth, 80);

  // The same bytes passed with a size of 100 are refused as incomplete. The reply is still 0,
  // nothing is queued and the log gets the message.
  EXPECT_EQ(HandlePrintInvoiceRequest(queue_, record.data(), 100), 0);
  EXPECT_EQ(queue_.pendingJobs(), 0u);
  EXPECT_NE(SoftwareLog().find("打印请求数据不完整"), std::string::npos);
}

TEST_F(PrintMessagesTest, DrawerAndDeviceChangesQueueTheirJobs) {
  HandleOpenCashDrawer(queue_);
  EXPECT_EQ(queue_.pop().type, kPrintJobOpenCashDrawer);

  // Only arrival and remove-complete events for device interfaces queue a printer search. Another
  // device type or another event code queues nothing.
  struct Case {
    uint64_t event;
    uint32_t deviceType;
    bool queues;
  } cases[] = {
      {kDbtDeviceArrival, kDbtDevTypDeviceInterface, true},
      {kDbtDeviceRemoveComplete, kDbtDevTypDeviceInterface, true},
      {kDbtDeviceArrival, 2, false},  // a volume, not a device interface
      {0x0007, kDbtDevTypDeviceInterface, false},
  };
  for (const Case& c : cases) {
    HandleDeviceChangeMessage(queue_, c.event, c.deviceType);
    ASSERT_EQ(queue_.pendingJobs(), c.queues ? 1u : 0u) << std::hex << c.event;
    if (c.queues) {
      PrintJob job = queue_.pop();
      EXPECT_EQ(job.type, kPrintJobFindPrinters);
      // A printer search carries neither an order number nor a template.
      EXPECT_TRUE(job.orderNumber.empty() && job.templateText.empty());
    }
  }
}

TEST_F(PrintMessagesTest, FeedbackTakesTheOldestOrderNumber) {
  // Each receipt job is pushed and then popped, so nothing is pending. Feedback still finds their
  // order numbers, oldest first, and each call uses one up.
  for (const char16_t* order : {u"A1", u"B\"2"}) {
    PrintJob job;
    job.type = kPrintJobReceipt;
    job.orderNumber = order;
    queue_.push(job);
    queue_.pop();
  }
  // The reply is a call to the page's printInvoiceFeedBack with the order number and the code,
  // both written as escaped string literals; the quote in B"2 shows the escaping.
  EXPECT_EQ(HandlePrintFeedback(queue_, 0), u"printInvoiceFeedBack(\"A1\",\"0\");");
  EXPECT_EQ(HandlePrintFeedback(queue_, 2), u"printInvoiceFeedBack(\"B\\\"2\",\"2\");");
  EXPECT_EQ(SoftwareLog().find("无订单号"), std::string::npos);
  // A second feedback for one order finds no number left.
  EXPECT_EQ(HandlePrintFeedback(queue_, 1), u"printInvoiceFeedBack(\"\",\"1\");");
  EXPECT_NE(SoftwareLog().find("无订单号"), std::string::npos);
}

}  // namespace
}  // namespace vorna
