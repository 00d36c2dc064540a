// End to end in the real client: the page prints on a lab printer and hears
// back through printInvoiceFeedBack, also while another program crowds the
// main window's channel.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "client_harness.h"
#include "platform/main_window_address.h"
#include "platform/usb_printers.h"
#include "program_dir_test.h"
#include "test_server.h"

namespace vorna::test {
namespace {

// Receipt markup with the _LIAN_NUM_ copy placeholder. The same bytes are sent through the page
// and later rendered by vorna-receipt for copies 1 and 2, so the two outputs can be compared.
const char kTemplate[] =
    "<!--table \"middle dwh\">小店收据</table--><!--table \"br\"></table-->"
    "<!--table \"left\">第_LIAN_NUM_联</table--><!--table \"dividing\"></table-->"
    "<!--table \"td w60\">苹果</table--><!--table \"td w40 right\">12.50</table-->"
    "<!--table \"tr\"></table--><!--table \"joint\">合计</table-->";

// Wraps text in single quotes and escapes only the quote and the backslash. That is enough for
// kTemplate, which holds no line breaks, to sit inside a JavaScript string literal.
std::string JsString(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "'";
}

// The served page first reports whether app.printInvoice exists, then asks for order A1 with 2
// copies on 80 mm paper. printInvoiceFeedBack sends the result back to /feedback.
TEST(PrintClient, PagePrintsTwoCopiesAndHearsTheResult) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  std::mutex lock;
  std::string bridge, order, code;
  TestServer server;
  server.Http().Get("/master/login", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        std::string("<html><body><script>"
                    "function report(path){var r=new XMLHttpRequest();r.open('GET',path);r.send();}"
                    "function printInvoiceFeedBack(o,c){report('/feedback?order='+"
                    "encodeURIComponent(o)+'&code='+encodeURIComponent(c));}"
                    "var ok=typeof app!=='undefined'&&typeof app.printInvoice==='function';"
                    "report('/bridge?ok='+ok);"
                    "if(ok)app.printInvoice('A1',") +
            JsString(kTemplate) + ",2,80);</script></body></html>",
        "text/html; charset=utf-8");
  });
  // The handlers run on server threads while the test thread polls, so all three strings are read
  // and written only under lock.
  server.Http().Get("/bridge", [&](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> guard(lock);
    bridge = request.get_param_value("ok");
  });
  server.Http().Get("/feedback", [&](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> guard(lock);
    order = request.get_param_value("order");
    code = request.get_param_value("code");
  });
  server.Start();

  ClientHarness client;
  client.WriteDeployment(server.Origin());
  // The environment prefix makes the vorna-lab command register printer "till" in the same device
  // lab the client uses. This happens before client.Start so the client can find the printer.
  const std::string lab = "VORNA_DEVICE_LAB=" + client.DeviceLab() + " ";
  ASSERT_EQ(
      std::system((lab + client.ProgramDir() + "vorna-lab printer add till >/dev/null").c_str()),
      0);
  client.Start();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !bridge.empty();
  }));
  // A build without the bridge is a skip, not a failure. The client is killed first so it does not
  // outlive the test.
  if (bridge != "true") {
    client.Kill();
    GTEST_SKIP() << "this build's page has no app.printInvoice";
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !code.empty();
  }));
  EXPECT_EQ(order, "A1");
  // "0" is the result code every successful print in these tests reports.
  EXPECT_EQ(code, "0");

  const std::string printer = client.DeviceLab() + "printers/till";
  const std::string templateFile = client.ProgramDir() + "receipt-template.txt";
  WriteFileBytes(templateFile, kTemplate);
  // The printer file must hold copy 1 followed by copy 2, each rendered the way the client renders
  // it.
  const std::string render = client.ProgramDir() + "vorna-receipt render --paper 80 --copy ";
  const std::string expected = CommandOutput(render + "1 " + templateFile + " 2>/dev/null") +
                               CommandOutput(render + "2 " + templateFile + " 2>/dev/null");
  // If the render failed, expected would be empty, and an empty printer file would then compare
  // equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFileBytes(printer), expected);
  // Closes every window through a close request, not a signal, so the client must exit on its own
  // with status 0.
  for (const XWindow& window : FindWindows()) RequestClose(window.id);
  EXPECT_EQ(client.WaitForExit(), 0);
}

// Another program of the same user holds `count` silent connections to the
// main window: one the window closes is opened again at once, and all are
// renewed every 4 s so that none lives to be dropped as idle. Returns the
// holder's process id.
pid_t HoldSilentConnections(const std::string& endpoint, int count) {
  // Builds a Linux abstract socket address. sun_path[0] stays zero from the value-initialisation,
  // the name follows it, and the length counts only those bytes, with no terminator.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, endpoint.data(), endpoint.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + endpoint.size());
  // Slots start at fd -1, so the first reopen has nothing to close.
  std::vector<pollfd> held(static_cast<size_t>(count), pollfd{-1, POLLIN, 0});
  pid_t holder = fork();
  // The parent returns at once. The child never leaves the loop and is ended with SIGKILL by the
  // caller.
  if (holder != 0) return holder;
  auto reopen = [&](pollfd& p) {
    if (p.fd >= 0) close(p.fd);
    p.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(p.fd, reinterpret_cast<sockaddr*>(&address), length);
  };
  for (;;) {
    for (pollfd& p : held) reopen(p);
    // 80 polls of 50 ms make the 4 s period, after which every connection is replaced, whether or
    // not anything happened on it.
    for (int tick = 0; tick < 80; ++tick) {  // 4 s
      poll(held.data(), held.size(), 50);
      // Any event on a silent connection (data, hangup or error) means the window acted on it, so
      // the connection is replaced at once and the count stays at `count`.
      for (pollfd& p : held)
        if (p.revents != 0) reopen(p);
    }
  }
}

// 200 quick printInvoice calls while the channel is crowded, one request too
// large for the channel, and an order number with an unpaired surrogate.
class PrintFloodTest : public ::testing::TestWithParam<int> {};

TEST_P(PrintFloodTest, EveryRequestPrintsAndHearsBack) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  constexpr int kCalls = 200;
  // The backslash-u stays literal in C++, so the page's JavaScript turns it into a lone high
  // surrogate inside the template.
  const std::string lone = "<!--table \"left\">A\\uD800B</table-->";
  std::mutex lock;
  std::string result;
  bool go = false;
  TestServer server;
  server.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body><script>"
        "var t = " +
            JsString(kTemplate) +
            ", fed = [], accepted = 0, big, expected = -1;"
            "function report() {"
            "  if (fed.length !== expected) return;"
            "  var r = new XMLHttpRequest(); r.open('POST', '/result');"
            "  r.send(accepted + ' ' + big + ' ' + fed.join(','));"
            "}"
            "function printInvoiceFeedBack(o, c) {"
            "  fed.push(o === 'S\\uD800' ? 'lone' : o + ':' + c);"
            "  report();"
            "}"
            "(function wait() { fetch('/go').then(r => r.text()).then(t2 => {"
            "  if (t2 !== 'yes') return setTimeout(wait, 50);"
            "  for (var i = 0; i < " +
            std::to_string(kCalls) +
            "; ++i)"
            "    accepted += app.printInvoice('P' + i, t, 1, 80) ? 1 : 0;"
            "  big = app.printInvoice('BIG', 'x'.repeat(8388474), 1);"
            "  expected = accepted + (app.printInvoice('S\\uD800', '" +
            lone +
            "', 1) ? 1 : 0);"
            "  report();"
            "}); })();</script></body></html>",
        "text/html; charset=utf-8");
  });
  server.Http().Get("/go", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(lock);
    response.set_content(go ? "yes" : "no", "text/plain");
  });
  server.Http().Post("/result", [&](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> guard(lock);
    result = request.body;
  });
  server.Start();

  ClientHarness client;
  client.WriteDeployment(server.Origin());
  ASSERT_EQ(std::system(("VORNA_DEVICE_LAB=" + client.DeviceLab() + " " + client.ProgramDir() +
                         "vorna-lab printer add till >/dev/null")
                            .c_str()),
            0);
  client.Start();
  WindowHandle window;
  // Polls until the main window appears, since its endpoint is needed to crowd its channel.
  ASSERT_TRUE(WaitFor([&] { return bool(window = FindMainWindow()); }));
  pid_t holder = HoldSilentConnections(window.endpoint, GetParam());
  // The pause lets the holder's connections be in place before the page is told to start printing.
  g_usleep(500 * 1000);  // the crowd is in before the page starts
  {
    std::lock_guard<std::mutex> guard(lock);
    go = true;
  }
  bool done = WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return !result.empty();
      },
      120);
  // The holder is killed and reaped before the assertion, so a timeout does not leave it running.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(done) << "a print that was accepted was not heard back";

  // All 200 calls must be accepted, the big one refused ("false"), and feedback must arrive in
  // call order with code 0. The surrogate order is heard last as "lone".
  std::string expected = std::to_string(kCalls) + " false ";
  for (int i = 0; i < kCalls; ++i) expected += "P" + std::to_string(i) + ":0,";
  EXPECT_EQ(result, expected + "lone");
  const std::vector<std::string> jobs = LabPrinterJobPaths(client.DeviceLab() + "printers/till");
  // There are 201 jobs: the 200 receipts plus the surrogate one. The refused big request printed
  // nothing.
  ASSERT_EQ(jobs.size(), static_cast<size_t>(kCalls + 1));
  // The unpaired surrogate printed as a character the printer lacks.
  const std::string templateFile = client.ProgramDir() + "lone.txt";
  WriteFileBytes(templateFile, "<!--table \"left\">A?B</table-->");
  EXPECT_EQ(ReadFileBytes(jobs.back()),
            CommandOutput(client.ProgramDir() + "vorna-receipt render " + templateFile));
  // The refused BIG request must still leave a line carrying its order number in the log read
  // here.
  EXPECT_NE(ReadLogText(client.ProgramDir() + "log/", "网页日志").find("订单号：BIG"),
            std::string::npos);
}

// Each test runs twice, once with 64 silent connections and once with 500.
INSTANTIATE_TEST_SUITE_P(SilentConnections, PrintFloodTest, ::testing::Values(64, 500));

}  // namespace
}  // namespace vorna::test
