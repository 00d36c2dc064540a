#pragma once
// What happens to a download, decided from names and addresses alone:
// the Save As filter, the file name on disk, whether a download is the
// client's upgrade package and whether that package is whole. No engine, no
// display.
#include <cstdint>
#include <string>

namespace vorna {

// From the last '.' to the end, dot included; a name without '.' is its own
// extension.
std::string DownloadExtension(const std::string& name);

struct SaveAsFilter {
  std::string name;     // display text
  std::string pattern;  // glob
};
// The Excel filter for a name containing ".xl", else one built from the extension.
SaveAsFilter SaveAsFilterFor(const std::string& suggestedName);

// A server's suggested name made safe to join to a folder: '/' becomes '_',
// and an empty name, "." and ".." become "download".
std::string SafeDownloadName(const std::string& suggestedName);

// The chosen path with the download's extension added when its file name has
// none. A download without a real extension (no '.') adds nothing.
std::string WithDownloadExtension(const std::string& chosenPath, const std::string& extension);

// True when `uri` has the scheme, host and port of `origin` (default ports
// filled in, host compared without case).
bool SameOrigin(const std::string& uri, const std::string& origin);

// The upgrade package: a ".deb" (any case) whose request and final response
// both come from the service or the vendor site.
bool IsUpgradePackage(const std::string& suggestedName, const std::string& requestUri,
                      const std::string& responseUri, const std::string& serviceOrigin,
                      const std::string& vendorSite);

// received * 100 / contentLength, at most 100; -1 when the length is unknown (0).
int DownloadPercent(uint64_t received, uint64_t contentLength);

// Where an upgrade package is kept: <documents>/Downloads/, the documents
// folder being `documentsDir`, or <home>/Documents when that is empty.
std::string UpgradeFolder(const std::string& documentsDir, const std::string& homeDir);

enum class PackageCheck { kReady, kMissing, kIncomplete, kNotAPackage };
// The package must be whole (`expectedLength` bytes when that is not 0) and a
// Debian binary package: an ar archive whose first member is "debian-binary".
PackageCheck CheckUpgradePackage(const std::string& path, uint64_t expectedLength);
const char* PackageCheckText(PackageCheck check);

// The message shown when the upgrade could not be started.
std::string UpgradeFailureMessage(const std::string& vendorSite);

}  // namespace vorna
