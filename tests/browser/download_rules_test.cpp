// Download names, the Save As filter, which download is the upgrade package,
// progress, and the package check before it is opened.
#include <gtest/gtest.h>

#include "browser/download_rules.h"
#include "debian_package.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// The extension is what follows the last dot, so orders.2024.csv gives .csv. A name with no dot is
// used whole, so data yields the pattern *data. Exports ending in .xlsx share the .xls filter.
TEST(DownloadRules, FilterAndExtension) {
  struct Case {
    const char* name;
    const char* filterName;
    const char* pattern;
    const char* extension;
  } cases[] = {
      {"report.xlsx", "Microsft Excel 工作表(*.xls)", "*.xls", ".xlsx"},
      {"old.xls", "Microsft Excel 工作表(*.xls)", "*.xls", ".xls"},
      {"data", "(*data)", "*data", "data"},
      {"orders.2024.csv", "(*.csv)", "*.csv", ".csv"},
  };
  for (const auto& c : cases) {
    SaveAsFilter filter = SaveAsFilterFor(c.name);
    EXPECT_EQ(filter.name, c.filterName) << c.name;
    EXPECT_EQ(filter.pattern, c.pattern) << c.name;
    EXPECT_EQ(DownloadExtension(c.name), c.extension) << c.name;
  }
}

// Slashes become underscores, so ../x.deb turns into the plain name .._x.deb. Empty, . and .. fall
// back to download, and non-ASCII names pass unchanged.
TEST(DownloadRules, NamesNeverLeaveTheFolder) {
  struct Case {
    const char* suggested;
    const char* safe;
  } cases[] = {
      {"../x.deb", ".._x.deb"},   {"a/b.deb", "a_b.deb"}, {"/etc/passwd", "_etc_passwd"},
      {"..", "download"},         {".", "download"},      {"", "download"},
      {"报表.xlsx", "报表.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeDownloadName(c.suggested), c.safe) << c.suggested;
}

// The extension is added only when the typed file name has none: report.csv stays as it is, a dot
// in a folder name such as u.name does not count, and an extension without a dot, like data, is
// never added.
TEST(DownloadRules, TypedNameGetsTheDownloadsExtension) {
  EXPECT_EQ(WithDownloadExtension("/home/u/Desktop/report", ".xlsx"),
            "/home/u/Desktop/report.xlsx");
  EXPECT_EQ(WithDownloadExtension("/home/u/Desktop/report.csv", ".xlsx"),
            "/home/u/Desktop/report.csv");
  EXPECT_EQ(WithDownloadExtension("/home/u.name/report", ".xlsx"), "/home/u.name/report.xlsx");
  EXPECT_EQ(WithDownloadExtension("/home/u/Desktop/mine", "data"), "/home/u/Desktop/mine");
}

// A download is the upgrade only if its name ends in .deb, in any case, and both the requested and
// the final URL are on the service or vendor origin by scheme, host and port. Host case and an
// explicit default port are ignored, and redirects between the two origins are allowed; any other
// port, scheme or host at either end makes it an ordinary file.
TEST(DownloadRules, OnlyOurOwnDebianPackageIsTheUpgrade) {
  const std::string service = "https://shop.example";
  const std::string vendor = "http://www.vendor.example:8080/";
  struct Case {
    const char* what;
    const char* name;
    const char* request;
    const char* response;
    bool upgrade;
  } cases[] = {
      {"own host", "vorna_2.0.2.deb", "https://shop.example/dl/v.deb",
       "https://shop.example/dl/v.deb", true},
      {"any case, explicit default port", "VORNA.DEB", "https://SHOP.example:443/v",
       "https://shop.example/v", true},
      {"vendor site", "v.deb", "http://www.vendor.example:8080/v.deb",
       "http://www.vendor.example:8080/v.deb", true},
      {"redirected between our hosts", "v.deb", "https://shop.example/v",
       "http://www.vendor.example:8080/v.deb", true},
      {"setup.exe.txt", "setup.exe.txt", "https://shop.example/s", "https://shop.example/s", false},
      {"an .exe", "setup.exe", "https://shop.example/s", "https://shop.example/s", false},
      {"foreign host", "v.deb", "https://evil.example/v.deb", "https://evil.example/v.deb", false},
      {"redirected to a foreign host", "v.deb", "https://shop.example/v",
       "https://evil.example/v.deb", false},
      {"another port", "v.deb", "https://shop.example:8443/v", "https://shop.example:8443/v",
       false},
      {"another scheme", "v.deb", "http://shop.example/v", "http://shop.example/v", false},
      {"a name that only contains .deb", "v.deb.txt", "https://shop.example/v",
       "https://shop.example/v", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUpgradePackage(c.name, c.request, c.response, service, vendor), c.upgrade)
        << c.what;
}

// A zero total gives -1; otherwise 1 of 3 gives 33, and anything past the total is capped at 100.
// The upgrade folder is Downloads/ under the documents folder, or under home's Documents/ when
// that folder is empty.
TEST(DownloadRules, ProgressAndFolder) {
  EXPECT_EQ(DownloadPercent(10, 0), -1);  // length unknown
  EXPECT_EQ(DownloadPercent(1, 3), 33);
  EXPECT_EQ(DownloadPercent(200, 200), 100);
  EXPECT_EQ(DownloadPercent(300, 200), 100);  // a server that sends more than it said
  EXPECT_EQ(UpgradeFolder("/home/u/文档", "/home/u"), "/home/u/文档/Downloads/");
  EXPECT_EQ(UpgradeFolder("", "/home/u"), "/home/u/Documents/Downloads/");
}

// kReady takes an ar archive with a debian-binary member, also in the GNU form with a trailing
// slash, whose size matches unless the expected size is 0, meaning unknown. A 40-byte prefix of a
// package of known size is kIncomplete. HTML, an archive with another member, or the bare
// signature alone are kNotAPackage. A missing path or a folder is kMissing.
TEST(DownloadRules, PackageCheckBeforeOpening) {
  test::TempDir dir;
  const std::string package = test::DebianPackage(0);
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t expected;
    PackageCheck check;
  } cases[] = {
      {"a package", package, package.size(), PackageCheck::kReady},
      {"length unknown", package, 0, PackageCheck::kReady},
      {"GNU ar names", test::DebianPackage(0, "debian-binary/"), 0, PackageCheck::kReady},
      {"cut short", package.substr(0, 40), package.size(), PackageCheck::kIncomplete},
      {"an error page", "<html><body>404</body></html>", 0, PackageCheck::kNotAPackage},
      {"another archive", test::DebianPackage(0, "control.tar.gz"), 0, PackageCheck::kNotAPackage},
      {"too short to tell", "!<arch>\n", 0, PackageCheck::kNotAPackage},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same file before it is checked.
    const std::string path = dir / "p.deb";
    test::WriteFileBytes(path, c.bytes);
    EXPECT_EQ(CheckUpgradePackage(path, c.expected), c.check) << c.what;
  }
  EXPECT_EQ(CheckUpgradePackage(dir / "none.deb", 0), PackageCheck::kMissing);
  EXPECT_EQ(CheckUpgradePackage(dir.Path(), 0), PackageCheck::kMissing);  // a folder
}

TEST(DownloadRules, FailureMessage) {
  const std::string expected =
      "\t\t\t此次软件升级失败\n\n"
      "（提示：若在升级过程中出现操作系统的提示框，为了避免升级失败，请点击 运行 按钮）\n\n"
      "对于升级失败的处理办法：\n"
      "1.在下次登录软件时，再升级\n"
      "2.在 电脑上的下载文件夹中 找到 Vorna商户端 "
      ",然后双击它进行升级安装（安装前请关闭运行的此软件）\n"
      "3.上官网下载最新版本（官网网址：https://www.vendor.example/），"
      "下载完后进行手动升级安装（安装前请关闭运行的此软件）\n";
  EXPECT_EQ(UpgradeFailureMessage("https://www.vendor.example"), expected);
  // With or without the trailing slash, the message shows the site with exactly one.
  EXPECT_EQ(UpgradeFailureMessage("https://www.vendor.example/"), expected);
}

}  // namespace
}  // namespace vorna
