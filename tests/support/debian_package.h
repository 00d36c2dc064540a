#pragma once
// A Debian binary package as far as the client checks one: the ar magic and a
// first member "debian-binary", padded with zero bytes to `size`. Another
// `firstMember` name makes an ar archive that is no package.
#include <algorithm>
#include <string>

namespace vorna::test {

inline std::string DebianPackage(size_t size, const std::string& firstMember = "debian-binary") {
  std::string package = "!<arch>\n";
  auto field = [&package](const std::string& value, size_t width) {
    package += value + std::string(width - value.size(), ' ');
  };
  field(firstMember, 16);  // name
  field("0", 12);          // time
  field("0", 6);           // owner
  field("0", 6);           // group
  field("100644", 8);      // mode
  field("4", 10);          // size
  package += "`\n2.0\n";
  package.resize(std::max(size, package.size()), '\0');
  return package;
}

}  // namespace vorna::test
