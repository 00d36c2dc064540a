// Downloads in the real client: exports through Save As, the upgrade package
// from our own host into Documents/Downloads and on to the desktop's
// installer, and everything that must never be opened or left behind.
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>

#include "browser_client_fixture.h"
#include "debian_package.h"

namespace vorna::test {
namespace {

// The same type is used to serve packages and to register and look up the application that opens
// them.
constexpr const char* kPackageType = "application/vnd.debian.binary-package";

// With the error_code overload a missing or unreadable folder ends the iteration instead of
// throwing, so the list simply comes back empty.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(folder, none))
    names.push_back(entry.path().filename().string());
  return names;
}

// The login page fetches /painted once it has painted, then every 200 ms asks /next for an address
// to click. Download queues addresses, and the /next handler hands them out one at a time, so each
// test drives the client's downloads from the server side.
class DownloadsTest : public BrowserClientTest {
 protected:
  void SetUp() override {
    BrowserClientTest::SetUp();
    // When the base fixture skipped, no routes are added.
    if (IsSkipped()) return;
    // The page follows every address the test queues, as a link click would.
    Page("/master/login",
         "<html><body><script>"
         "requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted')));"
         "setInterval(async () => {"
         "  const next = await (await fetch('/next')).text();"
         "  if (!next) return;"
         "  const link = document.createElement('a'); link.href = next;"
         "  document.body.appendChild(link); link.click();"
         "}, 200);</script></body></html>");
    ReportPaths({"/painted"});
    server_.Http().Get("/next", [this](const httplib::Request&, httplib::Response& res) {
      // The test thread fills the queue and the server's thread drains it, so both sides take the
      // fixture's mutex_.
      std::lock_guard lock(mutex_);
      // An empty queue answers with an empty body, and the page's script ignores that.
      if (queue_.empty()) return;
      res.set_content(queue_.front(), "text/plain");
      queue_.pop_front();
    });
  }
  // Returns only after the page has painted, so any queued address will be followed.
  void StartClient() {
    StartServer();
    client_.Start();
    main_ = WaitForMainWindow();
    ASSERT_TRUE(WaitForRequest("/painted"));
  }
  void Download(const std::string& address) {
    std::lock_guard lock(mutex_);
    queue_.push_back(address);
  }
  // A download answered as an attachment called `name`.
  void Attachment(const std::string& path, const std::string& name, const std::string& body,
                  const std::string& type = "application/octet-stream") {
    server_.Http().Get(path, [=](const httplib::Request&, httplib::Response& res) {
      // The attachment's name is the one the client suggests for the download.
      res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
      res.set_content(body, type);
    });
  }
  // `bytes` with their length announced, sent by `provider` as it likes.
  void Streamed(const std::string& path, size_t length,
                std::function<bool(size_t offset, httplib::DataSink& sink)> provider) {
    server_.Http().Get(path, [=](const httplib::Request&, httplib::Response& res) {
      // The declared length is sent as the content length. The provider is called with the offset
      // reached so far and may write any amount, or return false to abort the response.
      res.set_content_provider(length, kPackageType,
                               [provider](size_t offset, size_t, httplib::DataSink& sink) {
                                 return provider(offset, sink);
                               });
    });
  }
  std::string Desktop() const { return client_.Home() + "Desktop/"; }
  std::string UpgradeFolder() const { return client_.Home() + "Documents/Downloads/"; }

  XWindow main_;
  std::deque<std::string> queue_;
};

// Save As must appear with no owner, and Return must save under the suggested name in the desktop
// folder. A done window then has to appear transient for the main window and centred over it.
// Escape on the second export must leave only the first file and show neither a done window nor a
// message box.
TEST_F(DownloadsTest, AnExportIsSavedWhereTheUserSaysOrNowhere) {
  WindowManagerProcess wm;  // focus for the dialog's keys
  if (!wm.Running()) GTEST_SKIP() << "openbox is not available";
  if (!HaveCommand("xdotool")) GTEST_SKIP() << "needs xdotool";
  Attachment("/export/1", "report.xlsx", "sheet bytes");
  Attachment("/export/2", "orders.csv", "a,b\n");
  StartClient();

  Download("/export/1");
  XWindow saveAs = WaitForWindow("另存为", "VornaSaveAs");
  ASSERT_NE(saveAs.id, 0u);
  EXPECT_EQ(TransientFor(saveAs.id), 0u) << "no owner";
  // Gives the dialog a moment before the key is sent.
  g_usleep(300 * 1000);
  ASSERT_TRUE(Xdotool("key Return"));  // 保存, in the desktop folder, under the suggested name
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(Desktop() + "report.xlsx") == "sheet bytes"; }));

  XWindow done = WaitForWindow("文件下载", "VornaDownloadDone");
  ASSERT_NE(done.id, 0u);
  XWindow main = WaitForMainWindow();
  EXPECT_EQ(TransientFor(done.id), main.id);
  // x = left + (width - its width) / 2 over the outer rectangles, y alike.
  auto centred = [&] {
    // The window is read again on each try, so the check sees its latest placement.
    done = WaitForWindow("文件下载", "VornaDownloadDone");
    return done.frameX == main.frameX + (main.frameWidth - done.frameWidth) / 2 &&
           done.frameY == main.frameY + (main.frameHeight - done.frameHeight) / 2;
  };
  EXPECT_TRUE(WaitFor(centred, 5))
      << done.frameX << "," << done.frameY << " over " << main.frameX << "," << main.frameY << " "
      << main.frameWidth << "x" << main.frameHeight;
  RequestClose(done.id);

  // Cancelled: no file, nothing reported.
  Download("/export/2");
  XWindow second = WaitForWindow("另存为", "VornaSaveAs");
  ASSERT_NE(second.id, 0u);
  g_usleep(300 * 1000);
  ASSERT_TRUE(Xdotool("key Escape"));
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaSaveAs").empty(); }));
  // A second's grace lets any late file or window appear before the checks that nothing did.
  g_usleep(1000 * 1000);
  EXPECT_EQ(FilesIn(Desktop()), std::vector<std::string>{"report.xlsx"});
  EXPECT_TRUE(FindWindows("VornaDownloadDone").empty());
  EXPECT_FALSE(HasWindow("提示"));
  CloseMainWindowAndExpectExit();
}

TEST_F(DownloadsTest, OurUpgradePackageIsShownDownloadedAndInstalledThenTheClientEnds) {
  // The returned file receives the path the handler was run with, followed by a newline.
  const std::string installed = client_.RegisterHandler(kPackageType, "installer");
  const std::string package = DebianPackage(2 << 20);
  // In pieces, so the progress window has time to show.
  Streamed("/pkg/vorna_2.0.2.deb", package.size(),
           [package](size_t offset, httplib::DataSink& sink) {
             g_usleep(30 * 1000);
             // Each call sends at most 64 KiB after a 30 ms pause; the last piece is whatever
             // remains.
             size_t piece = std::min<size_t>(64 << 10, package.size() - offset);
             return sink.write(package.data() + offset, piece);
           });
  StartClient();
  Download("/pkg/vorna_2.0.2.deb");

  XWindow progress = WaitForWindow("", "VornaUpgrade");
  EXPECT_NE(progress.id, 0u);
  // Equal frame and window origins mean the window manager added no title bar.
  EXPECT_EQ(progress.frameX, progress.x) << "no caption";
  const std::string path = UpgradeFolder() + "vorna_2.0.2.deb";
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(installed) == path + "\n"; }))
      << ReadFileBytes(installed);
  // After the handler has seen the final path, the client must exit with status 0 and leave the
  // complete file behind.
  EXPECT_EQ(client_.WaitForExit(), 0) << "the client makes way for the installer";
  EXPECT_EQ(ReadFileBytes(path), package);
}

// A .deb from the same host on another port is no upgrade, so it goes to Save As. An HTML page
// from the own host named vorna.deb is taken as the upgrade and fails the package check. It must
// show the failure box, leave the upgrade folder empty and never reach the handler, while the
// client keeps running.
TEST_F(DownloadsTest, PackagesFromElsewhereOrThatAreNoPackagesAreNeverOpened) {
  const std::string installed = client_.RegisterHandler(kPackageType, "installer");
  const std::string package = DebianPackage(4096);
  TestServer other;  // same host, another port
  other.Http().Get("/pkg/vorna.deb", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, kPackageType);
  });
  other.Start();
  Attachment("/fake/vorna.deb", "vorna.deb", "<html><body>login first</body></html>", "text/html");
  StartClient();

  // An absolute address, so the page's link leaves the service origin.
  Download(other.Origin() + "/pkg/vorna.deb");
  XWindow saveAs = WaitForWindow("另存为", "VornaSaveAs");
  ASSERT_NE(saveAs.id, 0u) << "a package from elsewhere is an ordinary file";
  EXPECT_TRUE(FindWindows("VornaUpgrade").empty());
  RequestClose(saveAs.id);
  // Save As must be gone before the next download is queued.
  ASSERT_TRUE(WaitFor([] { return FindWindows("VornaSaveAs").empty(); }));

  Download("/fake/vorna.deb");
  EXPECT_NE(WaitForBox().id, 0u) << "the upgrade failure message";
  EXPECT_NE(client_.SoftwareLog().find("not a Debian package"), std::string::npos)
      << client_.SoftwareLog();
  EXPECT_TRUE(FilesIn(UpgradeFolder()).empty()) << "nothing left to open by hand";
  EXPECT_EQ(ReadFileBytes(installed), "");
  EXPECT_TRUE(client_.Running());
  CloseMainWindowAndExpectExit();
  // Stopped only after the client has exited.
  other.Stop();
}

// The server sends 40 % in one write, then stalls. Clicking the cancel button must remove the
// progress window and the partial file while the server is still stalled. Once released, the
// server's next write must fail; no message box may appear, and the client keeps running.
TEST_F(DownloadsTest, CancellingTheUpgradeStopsTheTransferAtOnceAndLeavesNoFile) {
  if (!HaveCommand("xdotool")) GTEST_SKIP() << "needs xdotool";
  const std::string package = DebianPackage(1 << 20);
  // For a package of 1000000 bytes, 400000 go out in the first write, so the progress window shows
  // a transfer under way.
  const size_t stallAt = package.size() * 40 / 100;
  std::atomic<bool> release{false}, refused{false}, ended{false};
  Streamed("/pkg/vorna.deb", package.size(), [&](size_t offset, httplib::DataSink& sink) {
    if (offset == 0) return sink.write(package.data(), stallAt);
    // Stalled until the test has cancelled; then the rest must be refused.
    WaitFor([&] { return release.load(); }, 60);
    bool written =
        sink.write(package.data() + offset, std::min<size_t>(4096, package.size() - offset));
    // A failed write means the client closed the connection. ended also marks the last piece as
    // sent, so the wait below ends either way.
    if (!written) refused = true;
    if (!written || offset + 4096 >= package.size()) ended = true;
    return written;
  });
  StartClient();
  Download("/pkg/vorna.deb");

  XWindow progress = WaitForWindow("", "VornaUpgrade");
  ASSERT_NE(progress.id, 0u);
  g_usleep(500 * 1000);
  // "取消升级" sits centred at the bottom of the window.
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(progress.x + progress.width / 2) + " " +
                      std::to_string(progress.y + progress.height - 28) + " click 1"));
  EXPECT_TRUE(WaitFor([] { return FindWindows("VornaUpgrade").empty(); }, 10));
  // Both checks run before release, so the cancel must not wait on the stalled server.
  EXPECT_TRUE(WaitFor([&] { return FilesIn(UpgradeFolder()).empty(); }, 10))
      << FilesIn(UpgradeFolder()).size();
  release = true;
  EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 30));
  EXPECT_TRUE(refused) << "the transfer went on after 取消升级";
  g_usleep(500 * 1000);
  EXPECT_FALSE(HasWindow("提示")) << "a cancel is not a failure";
  EXPECT_TRUE(FindWindows("VornaUpgrade").empty());
  EXPECT_TRUE(client_.Running());
  CloseMainWindowAndExpectExit();
}

// A transfer cut at 30 % must show a box, log a download failure and leave nothing behind. A
// complete package with no application to open it must show the failure box, log the reason and
// stay in the upgrade folder, and the client goes on running.
TEST_F(DownloadsTest, ACutConnectionOrNoInstallerIsExplainedAndTheClientGoesOn) {
  // Nothing of the test's own and nothing of the system may open packages.
  g_setenv("XDG_DATA_HOME", client_.DataHome().c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (client_.DataHome() + "../config").c_str(), TRUE);
  // The lookup runs after the variables are set. If any default application is found, the second
  // download would be opened and the no-installer case could not happen, so the test is skipped.
  if (GAppInfo* installer = g_app_info_get_default_for_type(kPackageType, FALSE)) {
    g_object_unref(installer);
    GTEST_SKIP() << "this system has an application for Debian packages";
  }
  const std::string package = DebianPackage(1 << 20);
  Streamed("/cut/vorna.deb", package.size(), [&](size_t offset, httplib::DataSink& sink) {
    // The first call writes 30 % of the package; the next returns false, so fewer bytes arrive
    // than the announced length.
    if (offset > 0) return false;  // the server goes away
    return sink.write(package.data(), package.size() * 30 / 100);
  });
  server_.Http().Get("/pkg/vorna.deb", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, kPackageType);
  });
  StartClient();

  Download("/cut/vorna.deb");
  XWindow failed = WaitForBox();
  ASSERT_NE(failed.id, 0u) << "文件下载出错";
  EXPECT_NE(client_.SoftwareLog().find("download failed"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return FilesIn(UpgradeFolder()).empty(); }, 10));
  EXPECT_TRUE(FindWindows("VornaUpgrade").empty());

  Download("/pkg/vorna.deb");
  // A failure box is expected again, this time for the missing installer.
  EXPECT_NE(WaitForBox(failed.id).id, 0u) << "the upgrade failure message";
  EXPECT_NE(client_.SoftwareLog().find("no application opens"), std::string::npos)
      << client_.SoftwareLog();
  EXPECT_EQ(ReadFileBytes(UpgradeFolder() + "vorna.deb"), package) << "kept to install by hand";
  EXPECT_TRUE(client_.Running());
  CloseMainWindowAndExpectExit();
}

}  // namespace
}  // namespace vorna::test
