/*
 * Checks how printer paths are found and kept. This covers picking one usblp node per physical USB
 * printer, the lab folder of file printers named by VORNA_DEVICE_LAB and managed by the vorna-lab
 * program, the numbered job records beside each lab printer, and PrinterWatch. The lab tests run
 * vorna-lab as a child process and read back exit codes and files. The watch tests pump a private
 * GLib main context by hand. The running-client test links the watch to the print thread through
 * HandlePrinterDeviceChange, so plugging in or unplugging a printer takes effect on the next
 * receipt.
 */
#include "platform/usb_printers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bridge/host/print_requests.h"
#include "print_test_support.h"
#include "printing/print_queue.h"
#include "printing/print_thread.h"
#include "printing/printer_locator.h"

namespace vorna {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

// Each node pairs a device node with a /sys/devices path, and nodes sharing that path count as one
// printer. The first node per path is kept, in input order rather than sorted, and nodes with an
// empty device node are dropped. So "mixed" keeps lp0 for a and lp1 for b, and drops lp2.
TEST(UsbPrinters, OnePathPerPhysicalPrinterInDiscoveryOrder) {
  const std::string a = "/sys/devices/pci0000:00/usb1/1-1";
  const std::string b = "/sys/devices/pci0000:00/usb1/1-2";
  struct Case {
    const char* name;
    std::vector<UsbPrinterNode> nodes;
    std::vector<std::string> paths;
  } cases[] = {
      {"none", {}, {}},
      {"one", {{"/dev/usb/lp0", a}}, {"/dev/usb/lp0"}},
      {"two interfaces of one printer",
       {{"/dev/usb/lp0", a}, {"/dev/usb/lp1", a}},
       {"/dev/usb/lp0"}},
      {"two identical printers",
       {{"/dev/usb/lp1", b}, {"/dev/usb/lp0", a}},
       {"/dev/usb/lp1", "/dev/usb/lp0"}},
      {"mixed",
       {{"/dev/usb/lp0", a}, {"/dev/usb/lp1", b}, {"/dev/usb/lp2", a}},
       {"/dev/usb/lp0", "/dev/usb/lp1"}},
      {"no node", {{"", a}, {"/dev/usb/lp3", a}}, {"/dev/usb/lp3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(OnePathPerPrinter(c.nodes), c.paths) << c.name;
}

// Works on any machine. The list may be empty, but each path must begin with /dev/usb/lp; rfind at
// position 0 matches only a prefix.
TEST(UsbPrinters, DiscoveryWithoutPrintersOrUdevGivesPaths) {
  // Whatever this machine has: only usblp nodes, never a crash.
  for (const std::string& path : FindUsbPrinterPaths())
    EXPECT_EQ(path.rfind("/dev/usb/lp", 0), 0u) << path;
}

class LabPrintersTest : public test::ProgramDirTest {
 protected:
  // Points the lab at a folder inside the test directory, with the trailing slash DeviceLabFolder
  // returns. TearDown unsets the variable so other tests see the default.
  void SetUp() override {
    ProgramDirTest::SetUp();
    lab_ = dir_ / "lab/";
    setenv("VORNA_DEVICE_LAB", lab_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORNA_DEVICE_LAB");
    ProgramDirTest::TearDown();
  }
  // Runs vorna-lab from the program folder with its output discarded. Gives its exit code, or -1
  // when it did not exit normally, for example when killed by a signal.
  int Lab(const std::string& args) {
    std::string command =
        std::string(VORNA_PROGRAM_DIR) + "/vorna-lab " + args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string lab_;
};

// The lab folder comes from the variable, falls back under the user data folder when it is unset,
// and gains a missing trailing slash. Printers are the visible regular files directly in
// printers/, listed by name, so alpha comes before zeta although it was added after it.
TEST_F(LabPrintersTest, LabFolderAndPrinterListing) {
  EXPECT_EQ(DeviceLabFolder(), lab_);
  unsetenv("VORNA_DEVICE_LAB");
  EXPECT_EQ(DeviceLabFolder(), std::string(g_get_user_data_dir()) + "/vorna-device-lab/");
  setenv("VORNA_DEVICE_LAB", (dir_ / "lab").c_str(), 1);  // no trailing slash
  EXPECT_EQ(DeviceLabFolder(), lab_);

  EXPECT_TRUE(FindLabPrinterPaths().empty());  // no folder yet
  ASSERT_EQ(Lab("printer add zeta"), 0);
  ASSERT_EQ(Lab("printer add alpha"), 0);
  mkdir((lab_ + "printers/folder").c_str(), 0755);
  WriteFileBytes(lab_ + "printers/.hidden", "");
  EXPECT_EQ(FindLabPrinterPaths(),
            (std::vector<std::string>{lab_ + "printers/alpha", lab_ + "printers/zeta"}));
  EXPECT_EQ(FindPrinterPaths().back(), lab_ + "printers/zeta");  // after the real ones
  EXPECT_TRUE(AnyPrinterConnected());

  // vorna-lab exit codes as this test expects them: 0 for done, 1 when the printer already exists
  // or is not there, 2 for a name that would leave the folder.
  EXPECT_EQ(Lab("printer add alpha"), 1);
  EXPECT_EQ(Lab("printer add ../x"), 2);
  EXPECT_EQ(Lab("printer remove alpha"), 0);
  EXPECT_EQ(Lab("printer remove alpha"), 1);
  EXPECT_EQ(FindLabPrinterPaths(), std::vector<std::string>{lab_ + "printers/zeta"});
}

// Records are files named by a six-digit number taken from the .next counter in the printer's job
// folder, so after three records the counter reads 4.
TEST_F(LabPrintersTest, JobRecordsAreNumberedFromTheCounterBesideThem) {
  ASSERT_EQ(Lab("printer add p"), 0);
  const std::string printer = lab_ + "printers/p";
  const std::string counter = LabPrinterJobFolder(printer) + ".next";
  auto names = [&] {
    std::string list;
    for (const std::string& job : LabPrinterJobPaths(printer))
      list += job.substr(job.rfind('/') + 1) + "=" + ReadFileBytes(job) + " ";
    return list;
  };
  for (const char* job : {"one", "two", "three"}) ASSERT_TRUE(RecordLabPrinterJob(printer, job));
  EXPECT_EQ(names(), "000001=one 000002=two 000003=three ");
  EXPECT_EQ(ReadFileBytes(counter), "4");
  EXPECT_EQ(FindLabPrinterPaths(), std::vector<std::string>{printer});  // records are not printers

  // A folder without a counter (an older client) or with a damaged one goes
  // on after its jobs; a counter that fell behind skips the numbers in use.
  for (const char* damage : {"", "x", "2"}) {
    // Each case records its own damage text as the job, so the names line shows which case took
    // which number. A missing counter gives 000004. "x" gives 000005. "2", behind the numbers in
    // use, still gives 000006.
    if (*damage)
      WriteFileBytes(counter, damage);
    else
      unlink(counter.c_str());
    ASSERT_TRUE(RecordLabPrinterJob(printer, damage));
  }
  EXPECT_EQ(names(), "000001=one 000002=two 000003=three 000004= 000005=x 000006=2 ");

  // Clearing starts again at 1; removing leaves no job folder behind.
  EXPECT_EQ(Lab("printer clear p"), 0);
  ASSERT_TRUE(RecordLabPrinterJob(printer, "again"));
  EXPECT_EQ(names(), "000001=again ");
  EXPECT_EQ(Lab("printer remove p"), 0);
  EXPECT_FALSE(test::FileExists(LabPrinterJobFolder(printer)));
}

// The client's side: a watch on the lab, the print thread with the real
// printer list; a printer plugged into the lab while it runs is found, and is
// gone once unplugged.
TEST_F(LabPrintersTest, PrinterAddedAndRemovedWhileRunningIsFoundThenGone) {
  // The client uses a real USB printer before lab ones, so the no-printer result below could not
  // be seen.
  if (!FindUsbPrinterPaths().empty()) GTEST_SKIP() << "a real printer would be used first";
  PrintQueue queue;
  std::mutex lock;
  std::vector<int> results;
  std::atomic<int> changes{0};

  // An existing lab; a lab folder made later is noticed too, but GLib polls
  // for missing folders only every few seconds.
  ASSERT_EQ(g_mkdir_with_parents((lab_ + "printers").c_str(), 0755), 0);
  // The watch dispatches on this context, so its callbacks run on the loop thread that iterates
  // it.
  GMainContext* context = g_main_context_new();
  std::atomic<bool> running{true};
  std::unique_ptr<PrinterWatch> watch = PrinterWatch::Create(
      [&](PrinterChange) {
        ++changes;
        // Runs on the loop thread and queues work for the print thread, so the next receipt sees
        // the new printer list.
        HandlePrinterDeviceChange(queue);
      },
      context);
  ASSERT_TRUE(watch && watch->watchesLab());
  // Polls without blocking every 2 ms, so the thread notices running turning false and can be
  // joined.
  std::thread loop([&] {
    while (running) g_main_context_iteration(context, FALSE), g_usleep(2000);
  });
  std::thread printer([&] {
    // The default locator lists the real printers, lab ones included. The rendering passes the
    // template text straight through, so the lab file holds exactly "hello".
    PrinterLocator locator;
    ReceiptRendering rendering;
    rendering.render = [](const std::u16string& text, int32_t, std::string& bytes) {
      bytes = Utf16ToUtf8(text);
      return 0;
    };
    RunPrintThread(queue, locator, rendering, [&](int code) {
      std::lock_guard<std::mutex> guard(lock);
      results.push_back(code);
    });
  });
  // Pushes one receipt and returns its result code. It waits, under the same lock the print thread
  // appends with, for one more result than before.
  auto print = [&](const std::u16string& text) {
    size_t before;
    {
      std::lock_guard<std::mutex> guard(lock);
      before = results.size();
    }
    PrintJob job;
    job.type = kPrintJobReceipt;
    job.templateText = text;
    queue.push(job);
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(lock);
      return results.size() > before;
    }));
    std::lock_guard<std::mutex> guard(lock);
    return results.back();
  };

  EXPECT_EQ(print(u"nobody"), kPrintNoPrinter);
  ASSERT_EQ(Lab("printer add counter"), 0);
  ASSERT_TRUE(WaitFor([&] { return changes > 0; }));
  // The re-discovery job runs before the next receipt.
  EXPECT_EQ(print(u"hello"), kPrintOk);
  EXPECT_EQ(ReadFileBytes(lab_ + "printers/counter"), "hello");

  int seen = changes;
  ASSERT_EQ(Lab("printer remove counter"), 0);
  ASSERT_TRUE(WaitFor([&] { return changes > seen; }));
  EXPECT_EQ(print(u"again"), kPrintNoPrinter);

  // Shutdown order: stop and join the print thread, then stop the loop thread. Only after that are
  // the watch destroyed and the context released, so no callback runs while they are torn down.
  PrintJob stop;
  stop.type = kPrintJobStop;
  queue.push(stop);
  printer.join();
  running = false;
  loop.join();
  watch.reset();
  g_main_context_unref(context);
}

// Writing receipt bytes into a lab printer file and recording a job must not count as printer
// changes. The context is drained for about half a second (100 rounds of 5 ms) and must have
// delivered nothing.
TEST_F(LabPrintersTest, WatchIgnoresTheClientsOwnWrites) {
  ASSERT_EQ(Lab("printer add p"), 0);
  GMainContext* context = g_main_context_new();
  int changes = 0;
  std::unique_ptr<PrinterWatch> watch =
      PrinterWatch::Create([&](PrinterChange) { ++changes; }, context);
  ASSERT_TRUE(watch);
  const std::string printer = lab_ + "printers/p";
  WriteFileBytes(printer, "bytes of a receipt");
  RecordLabPrinterJob(printer, "bytes of a receipt");
  // Give the monitor time to deliver anything it would.
  for (int i = 0; i < 100; ++i) {
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_usleep(5000);
  }
  EXPECT_EQ(changes, 0);
  watch.reset();
  g_main_context_unref(context);
}

}  // namespace
}  // namespace vorna
