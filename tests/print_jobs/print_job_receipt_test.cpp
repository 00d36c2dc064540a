// Receipt jobs with the real renderer: what a lab printer receives is what
// vorna-receipt renders, copy after copy, and images are prepared on the way.
#include <gtest/gtest.h>

#include <filesystem>

#include <clocale>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bridge/host/print_requests.h"
#include "platform/usb_printers.h"
#include "print_test_support.h"
#include "printing/print_queue.h"
#include "printing/print_request.h"
#include "printing/print_thread.h"
#include "printing/printer_locator.h"
#include "test_server.h"

namespace vorna {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

// The template carries the copy number in both spellings, _LIAN_NUM_ and _lian_num_. The @IMAGE@
// marker is replaced per test by a URL or removed together with its IMG tag.
const char kReceipt[] =
    "<html><!--table \"middle dwh\">小店收据</table-->"
    "<!--table \"br\"></table-->"
    "<!--table \"left\">第_LIAN_NUM_联 (_lian_num_)</table-->"
    "<!--table \"dividing\"></table-->"
    "<!--table \"td w50\">商品</table--><!--table \"td w20\">数量</table-->"
    "<!--table \"td w30 right\">金额</table-->"
    "<!--table \"td w50\">苹果</table--><!--table \"td w20\">2</table-->"
    "<!--table \"td w30 right\">12.50</table-->"
    "<!--table \"tr\"></table-->"
    "<!--table \"joint\">合计</table-->"
    "<!--table \"IMG w25\">@IMAGE@</table--></html>";

// Replaces only the first occurrence and returns the text unchanged when from is absent.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ReceiptJobTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    // The process locale is taken from the environment before the printer code page is chosen.
    std::setlocale(LC_ALL, "");
    ChoosePrinterCodePage();
    // The trailing slash lets "printers/till" be appended directly. SetUp exports the folder so
    // both vorna-lab and the print thread use this lab.
    lab_ = dir_ / "lab/";
    setenv("VORNA_DEVICE_LAB", lab_.c_str(), 1);
    ASSERT_EQ(
        std::system(
            (std::string(VORNA_PROGRAM_DIR) + "/vorna-lab printer add till >/dev/null").c_str()),
        0);
    printer_ = lab_ + "printers/till";
    server_.Http().Get("/logo.png", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          ReadFileBytes(std::string(VORNA_SOURCE_DIR) + "/tests/print_jobs/fixtures/logo.png"),
          "image/png");
    });
    server_.Start();
    // The print thread finds only lab printers. Its feedback callback runs on that thread, so the
    // feedback scripts are stored under lock_.
    thread_ = std::thread([this] {
      // Only the lab printer, even on a machine with a real one.
      PrinterLocator locator(FindLabPrinterPaths);
      RunPrintThread(queue_, locator, DefaultReceiptRendering(), [this](int code) {
        std::u16string script = HandlePrintFeedback(queue_, code);
        std::lock_guard<std::mutex> guard(lock_);
        feedback_.push_back(Utf16ToUtf8(script));
      });
    });
  }
  void TearDown() override {
    // The stop job is pushed before join so the print thread can leave its loop; without it join
    // would wait on a thread that is still running.
    PrintJob stop;
    stop.type = kPrintJobStop;
    queue_.push(stop);
    thread_.join();
    unsetenv("VORNA_DEVICE_LAB");
    ProgramDirTest::TearDown();
  }

  std::string Print(const std::string& templateText, int copies, int paperWidth) {
    return Print(Utf8ToUtf16(templateText), copies, paperWidth);
  }
  std::string Print(const std::u16string& templateText, int copies, int paperWidth) {
    // The record goes through the same packing and request handler the bridge uses, always with
    // order A1.
    std::vector<uint8_t> record = PackPrintRequest(paperWidth, copies, u"A1", templateText);
    HandlePrintInvoiceRequest(queue_, record.data(), record.size());
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(lock_);
      return !feedback_.empty();
    }));
    std::lock_guard<std::mutex> guard(lock_);
    // Returns the latest script and clears the list, so the next Print waits for feedback of its
    // own.
    std::string script = feedback_.empty() ? "" : feedback_.back();
    feedback_.clear();
    return script;
  }

  // What vorna-receipt writes for one copy. It runs from the job's program
  // directory, so it prepares images there as the job does.
  std::string Render(const std::string& templateText, int copy, int paperWidth) {
    const std::string file = dir_ / "template.txt";
    WriteFileBytes(file, templateText);
    const std::string tool = dir_ / "vorna-receipt";
    // copy_file fails if the target already exists, so the tool is copied only on the first
    // Render.
    if (!test::FileExists(tool))
      std::filesystem::copy_file(std::string(VORNA_PROGRAM_DIR) + "/vorna-receipt", tool);
    std::string command = tool + " render --paper " + std::to_string(paperWidth) + " --copy " +
                          std::to_string(copy) + " " + file + " 2>/dev/null";
    return test::CommandOutput(command);
  }

  std::string lab_;
  std::string printer_;
  test::TestServer server_;
  PrintQueue queue_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> feedback_;
};

TEST_F(ReceiptJobTest, LabPrinterReceivesEachCopyAsVornaReceiptRendersIt) {
  const std::string withUrl = Replace(kReceipt, "@IMAGE@", server_.Origin() + "/logo.png");
  // Each paper width gets its own job, and the newest job file must equal copy 1 followed by copy
  // 2 as rendered.
  for (int paper : {58, 76, 80}) {
    SCOPED_TRACE(paper);
    EXPECT_EQ(Print(withUrl, 2, paper), "printInvoiceFeedBack(\"A1\",\"0\");");
    std::vector<std::string> jobs = LabPrinterJobPaths(printer_);
    ASSERT_FALSE(jobs.empty());
    std::string expected = Render(withUrl, 1, paper) + Render(withUrl, 2, paper);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFileBytes(jobs.back()), expected);
  }
  // The image was fetched, converted (w25 of 384 dots on a 200 x 100 picture)
  // and printed.
  EXPECT_TRUE(test::FileExists(dir_ / "logo.png"));
  EXPECT_TRUE(test::FileExists(dir_ / "logo9648.bmp"));
  const std::string withoutImage = Replace(kReceipt, "<!--table \"IMG w25\">@IMAGE@</table-->", "");
  // The image must add more than 288 bytes to one 80 mm copy, which shows it is really printed and
  // not dropped.
  EXPECT_GT(Render(withUrl, 1, 80).size(), Render(withoutImage, 1, 80).size() + 6 * 48);
}

// An unpaired surrogate is a character the printer cannot show, not an error.
TEST_F(ReceiptJobTest, AnUnpairedSurrogatePrintsAsAQuestionMark) {
  // A high surrogate with no low after it and a low surrogate with no high before it. Each one
  // becomes "?".
  const std::u16string lone =
      u"<!--table \"left\">A\xD800"
      u"B\xDC00</table-->";
  EXPECT_EQ(Print(lone, 1, 58), "printInvoiceFeedBack(\"A1\",\"0\");");
  const std::string expected = Render("<!--table \"left\">A?B?</table-->", 1, 58);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFileBytes(printer_), expected);
}

TEST_F(ReceiptJobTest, TemplateErrorsWriteNothing) {
  // The td attribute without quotes makes the job fail with code 3, and the printer file stays
  // empty.
  EXPECT_EQ(Print("<!--table td>x</table-->", 1, 58), "printInvoiceFeedBack(\"A1\",\"3\");");
  EXPECT_EQ(ReadFileBytes(printer_), "");
  EXPECT_NE(SoftwareLog().find("模板书写出错（标签属性集没用引号包含）"), std::string::npos);
}

// Each case makes the image impossible to print: an img tag without a size, or a URL on port 1
// that gives no download. The job still reports 0 and prints the receipt with the image tag
// removed. The log shows which of the two reasons applied.
TEST_F(ReceiptJobTest, ImagesThatCannotBeHadAreLeftOut) {
  const std::string withoutImage = Replace(kReceipt, "<!--table \"IMG w25\">@IMAGE@</table-->", "");
  struct Case {
    const char* name;
    std::string templateText;
    std::string logged;
  } cases[] = {
      {"no size", Replace(Replace(kReceipt, "IMG w25", "img"), "@IMAGE@", "x"),
       "  img  没有尺寸属性"},
      {"download fails", Replace(kReceipt, "@IMAGE@", "http://127.0.0.1:1/none.png"),
       "  打印图片下载失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Print(c.templateText, 1, 80), "printInvoiceFeedBack(\"A1\",\"0\");");
    EXPECT_EQ(ReadFileBytes(LabPrinterJobPaths(printer_).back()), Render(withoutImage, 1, 80));
    EXPECT_NE(SoftwareLog().find(c.logged), std::string::npos);
  }
}

}  // namespace
}  // namespace vorna
