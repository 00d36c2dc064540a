/*
 * Decides download matters from names, URIs and file headers alone: the Save As filter and file
 * name, the extension added to a chosen path, and the progress percentage. It also decides whether
 * a download is the upgrade package and whether the saved package is a whole Debian archive.
 * OriginOf normalises scheme, host and default port so that SameOrigin and IsUpgradePackage
 * compare like with like. The last helpers give the upgrade folder, the texts for a package check,
 * and the message shown when an upgrade fails.
 */
#include "browser/download_rules.h"

#include <glib.h>
#include <sys/stat.h>

#include <fstream>

#include "browser/error_pages.h"
#include "config/deployment.h"

namespace vorna {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // Compares only the tail of `text`, ignoring ASCII case: "App.DEB" ends with ".deb".
  return text.size() >= suffix.size() &&
         g_ascii_strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

struct Origin {
  std::string scheme, host;
  int port = -1;
  bool valid = false;
};

// Scheme and host are lowercased. A missing port becomes 443 for https and 80 for http, and stays
// -1 for other schemes. A URI that does not parse, or has no scheme or an empty host, stays
// invalid, so SameOrigin is false for it.
Origin OriginOf(const std::string& uri) {
  Origin origin;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host) {
    gchar* lowerScheme = g_ascii_strdown(scheme, -1);
    gchar* lowerHost = g_ascii_strdown(host, -1);
    origin.scheme = lowerScheme;
    origin.host = lowerHost;
    g_free(lowerScheme);
    g_free(lowerHost);
    origin.port = g_uri_get_port(parsed);
    if (origin.port < 0)
      origin.port = origin.scheme == "https" ? 443 : origin.scheme == "http" ? 80 : -1;
    origin.valid = true;
  }
  g_uri_unref(parsed);
  return origin;
}

}  // namespace

std::string DownloadExtension(const std::string& name) {
  // Only the last dot counts: "a.tar.gz" gives ".gz", and "README" gives "README".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot);
}

SaveAsFilter SaveAsFilterFor(const std::string& suggestedName) {
  // Any ".xl" anywhere in the name matches, so both "report.xlsx" and "x.xlt.txt" get the Excel
  // filter. Otherwise "notes.txt" gives "(*.txt)" and "*.txt".
  if (suggestedName.find(".xl") != std::string::npos)
    return {"Microsft Excel 工作表(*.xls)", "*.xls"};
  std::string extension = DownloadExtension(suggestedName);
  return {"(*" + extension + ")", "*" + extension};
}

std::string SafeDownloadName(const std::string& suggestedName) {
  if (suggestedName.empty() || suggestedName == "." || suggestedName == "..") return "download";
  std::string name = suggestedName;
  // Only '/' is replaced: "a/b.txt" becomes "a_b.txt". Other characters are kept.
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

std::string WithDownloadExtension(const std::string& chosenPath, const std::string& extension) {
  size_t slash = chosenPath.rfind('/');
  std::string fileName = slash == std::string::npos ? chosenPath : chosenPath.substr(slash + 1);
  // Only the last path segment is checked. For example, "/home/u/my.dir/report" with ".pdf"
  // becomes ".../report.pdf", while "report.txt" is left as it is. An extension without a leading
  // dot, such as "README", adds nothing.
  if (fileName.find('.') != std::string::npos || extension.empty() || extension[0] != '.')
    return chosenPath;
  return chosenPath + extension;
}

bool SameOrigin(const std::string& uri, const std::string& origin) {
  Origin a = OriginOf(uri), b = OriginOf(origin);
  return a.valid && b.valid && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool IsUpgradePackage(const std::string& suggestedName, const std::string& requestUri,
                      const std::string& responseUri, const std::string& serviceOrigin,
                      const std::string& vendorSite) {
  // Each URI may match either origin, but both the request and the final response must match one.
  auto ours = [&](const std::string& uri) {
    return SameOrigin(uri, serviceOrigin) || SameOrigin(uri, vendorSite);
  };
  return EndsWithNoCase(suggestedName, ".deb") && ours(requestUri) && ours(responseUri);
}

int DownloadPercent(uint64_t received, uint64_t contentLength) {
  // An unknown length (0) gives -1. Otherwise the result is truncated, so 1023 of 2048 bytes gives
  // 49. A count beyond the length is capped at 100.
  if (contentLength == 0) return -1;
  if (received >= contentLength) return 100;
  return static_cast<int>(received * 100 / contentLength);
}

std::string UpgradeFolder(const std::string& documentsDir, const std::string& homeDir) {
  // An empty documents folder falls back to <home>/Documents. One trailing slash is dropped, so
  // "/home/u/Docs/" gives "/home/u/Docs/Downloads/".
  std::string documents = documentsDir.empty() ? homeDir + "/Documents" : documentsDir;
  if (!documents.empty() && documents.back() == '/') documents.pop_back();
  return documents + "/Downloads/";
}

PackageCheck CheckUpgradePackage(const std::string& path, uint64_t expectedLength) {
  struct stat info;
  // The checks run in order: a missing or non-regular file, then a size mismatch (skipped when the
  // expected length is 0), then the ar header.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return PackageCheck::kMissing;
  if (expectedLength != 0 && static_cast<uint64_t>(info.st_size) != expectedLength)
    return PackageCheck::kIncomplete;
  // "!<arch>\n", then the first member's header, whose name field (16 bytes)
  // is "debian-binary" padded with blanks (a '/' ends it in GNU ar).
  char head[8 + 16] = {};
  std::ifstream file(path, std::ios::binary);
  // A file shorter than the 24 header bytes fails the read and is not a package.
  if (!file.read(head, sizeof head)) return PackageCheck::kNotAPackage;
  const std::string magic(head, 8), name(head + 8, 16);
  if (magic != "!<arch>\n" || (name != "debian-binary   " && name != "debian-binary/  "))
    return PackageCheck::kNotAPackage;
  return PackageCheck::kReady;
}

const char* PackageCheckText(PackageCheck check) {
  // Short English reasons, written into the software log by the caller.
  switch (check) {
    case PackageCheck::kReady:
      return "ready";
    case PackageCheck::kMissing:
      return "the file is missing";
    case PackageCheck::kIncomplete:
      return "the download is incomplete";
    case PackageCheck::kNotAPackage:
      return "not a Debian package";
  }
  return "";
}

std::string UpgradeFailureMessage(const std::string& vendorSite) {
  // Built from fixed lines plus the product name and the vendor's home page.
  return std::string("\t\t\t此次软件升级失败\n\n") +
         "（提示：若在升级过程中出现操作系统的提示框，为了避免升级失败，请点击 运行 按钮）\n\n" +
         "对于升级失败的处理办法：\n" + "1.在下次登录软件时，再升级\n" +
         "2.在 电脑上的下载文件夹中 找到 " + kProductName +
         " ,然后双击它进行升级安装（安装前请关闭运行的此软件）\n" +
         "3.上官网下载最新版本（官网网址：" + VendorHomePage(vendorSite) +
         "），下载完后进行手动升级安装（安装前请关闭运行的此软件）\n";
}

}  // namespace vorna
