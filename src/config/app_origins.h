#pragma once
// Which frames get the page's `app` object: the merchant's own pages, not a
// frame or a site of anyone else. deployment.ini's AppOrigins lists them,
// words separated by spaces:
//   https://shop.example.com   one origin (scheme, host and port)
//   *.example.com              example.com and every host under it, http or
//                              https, any port
//   *                          every frame, whatever its origin (unsafe)
// Without the key: the ServiceOrigin, the VendorSite's origin and every host
// under the registrable domain of the ServiceOrigin's host (an IP address or
// localhost has none: that origin alone).
#include <optional>
#include <string>
#include <vector>

#include "config/deployment.h"

namespace vorna {

class AppOrigins {
 public:
  // nullopt when the list is empty or a word is none of the forms above (a
  // pattern over a public suffix such as "*.com" included).
  static std::optional<AppOrigins> Parse(const std::string& list);
  static AppOrigins Default(const std::string& serviceOrigin, const std::string& vendorSite);

  // `origin` as a document serializes it ("https://host[:port]", or "null"
  // for an opaque one), or an address whose origin counts.
  bool Allows(const std::string& origin) const;
  bool AllowsEveryOrigin() const;
  // The rules in AppOrigins syntax; Parse gives the same rules back.
  std::string ToString() const;

 private:
  struct Rule {
    enum Kind { kEveryOrigin, kOrigin, kDomain } kind = kOrigin;
    std::string scheme;  // kOrigin
    std::string host;    // kOrigin, kDomain: lower-case ASCII, IPv6 without brackets
    int port = 0;        // kOrigin
  };
  std::vector<Rule> rules_;
};

// The deployment's rules: AppOrigins when it is given and readable, else the
// default; `malformed` tells that a given value was not readable.
AppOrigins AppOriginsOf(const Deployment& deployment, bool* malformed = nullptr);

}  // namespace vorna
