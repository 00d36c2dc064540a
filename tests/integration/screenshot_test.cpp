// The one command for a machine without a desktop: the client on a virtual
// display of its own, a picture of its window once the first page is in,
// then the client closed (the script waits for it to end).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "client_harness.h"
#include "test_server.h"

namespace vorna::test {
namespace {

TEST(Screenshot, WithDisplaySavesTheWindowAfterTheFirstLoad) {
  TestServer server;
  server.Http().Get("/master/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body style='margin:0;background:#1f6feb'></body></html>", "text/html");
  });
  server.Start();
  ClientHarness client;
  client.WriteDeployment(server.Origin());

  // The client's environment, but the display is the one the script makes.
  std::string command = std::string(VORNA_SOURCE_DIR) + "/scripts/with-display.sh --screenshot '" +
                        client.Home() + "shot.png' env";
  for (const std::string& entry : client.Environment())
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XAUTHORITY=", 0) != 0)
      command += " '" + entry + "'";
  command += " '" + client.ProgramDir() + "vorna-client'";
  const std::string output = CommandOutput("VORNA_WINDOW_SHOT='" VORNA_WINDOW_SHOT "' " + command +
                                           " 2>&1; echo status $?");
  ASSERT_NE(output.find("status 0"), std::string::npos) << output;

  GdkPixbuf* shot = gdk_pixbuf_new_from_file((client.Home() + "shot.png").c_str(), nullptr);
  ASSERT_NE(shot, nullptr) << output;
  // The main window's client area on the script's 1920 x 1080 screen.
  EXPECT_EQ(gdk_pixbuf_get_width(shot), 480);
  EXPECT_EQ(gdk_pixbuf_get_height(shot), 972);
  // The page's colour: the picture came after the page was in.
  const guchar* middle = gdk_pixbuf_get_pixels(shot) + 486 * gdk_pixbuf_get_rowstride(shot) +
                         240 * gdk_pixbuf_get_n_channels(shot);
  EXPECT_EQ(middle[0], 0x1f);
  EXPECT_EQ(middle[1], 0x6f);
  EXPECT_EQ(middle[2], 0xeb);
  g_object_unref(shot);
}

}  // namespace
}  // namespace vorna::test
