// End to end in the real client: the demo page prints on a lab printer and
// shows the receipt beside its print button, drawn from the job the printer
// kept. The page itself reads the picture's size and counts its black pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "client_harness.h"
#include "demo_page.h"
#include "demo_routes.h"
#include "platform/usb_printers.h"
#include "printing/preview/receipt_preview.h"
#include "test_server.h"

namespace vorna::test {
namespace {

// Presses the print button once the page is there, and reports the picture
// that then appears as WIDTHxHEIGHTxBLACK.
constexpr char kDriver[] = R"JS(<script>
window.addEventListener("load", function () {
  var picture = document.getElementById("receiptPicture");
  picture.addEventListener("load", function () {
    var canvas = document.createElement("canvas");
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    var context = canvas.getContext("2d");
    context.drawImage(picture, 0, 0);
    var pixels = context.getImageData(0, 0, canvas.width, canvas.height).data, black = 0;
    for (var i = 0; i < pixels.length; i += 4) if (pixels[i] < 128) ++black;
    fetch("/report?picture=" + canvas.width + "x" + canvas.height + "x" + black);
  });
  document.getElementById("printButton").click();
});
</script>)JS";

TEST(DemoReceiptClient, PrintedReceiptAppearsAsItsPicture) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  ClientHarness client;
  // The picture route runs in this process and reads the client's lab.
  setenv("VORNA_DEVICE_LAB", client.DeviceLab().c_str(), 1);
  ASSERT_EQ(
      std::system(("'" + client.ProgramDir() + "vorna-lab' printer add till >/dev/null").c_str()),
      0);

  std::mutex lock;
  std::string reported;
  TestServer server;
  server.Http().Get("/master/login", [](const httplib::Request&, httplib::Response& response) {
    std::string page = demo::CashierPage("");
    page.insert(page.rfind("</body>"), kDriver);
    response.set_content(page, "text/html; charset=utf-8");
  });
  server.Http().Get("/report", [&](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> guard(lock);
    reported = request.get_param_value("picture");
  });
  demo::AddReceiptPictureRoute(server.Http());
  server.Start();
  client.WriteDeployment(server.Origin());
  client.Start();
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return !reported.empty();
      },
      60));

  const std::vector<std::string> jobs = LabPrinterJobPaths(client.DeviceLab() + "printers/till");
  ASSERT_EQ(jobs.size(), 1u);
  std::string error;
  const std::optional<ReceiptPicture> expected = DrawReceiptFiles(jobs, 58, error);
  ASSERT_TRUE(expected) << error;
  int black = 0;
  for (int y = 0; y < expected->height; ++y)
    for (int x = 0; x < expected->width; ++x) black += expected->Ink(x, y) ? 1 : 0;
  EXPECT_GT(black, 1000);
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(reported, std::to_string(expected->width) + "x" + std::to_string(expected->height) +
                            "x" + std::to_string(black));
  }
  for (const XWindow& window : FindWindows()) RequestClose(window.id);
  EXPECT_EQ(client.WaitForExit(), 0);
  unsetenv("VORNA_DEVICE_LAB");
}

}  // namespace
}  // namespace vorna::test
