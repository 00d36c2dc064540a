// Which origins get the page's app object: the AppOrigins words, the default
// from the deployment, and values that cannot be read.
#include "config/app_origins.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vorna {
namespace {

struct OriginCase {
  const char* origin;  // as a document serializes it
  bool allowed;
};

// Prints the whole list with each origin, so a failure shows which list refused or allowed it.
void ExpectOrigins(const AppOrigins& origins, const std::vector<OriginCase>& cases) {
  for (const OriginCase& c : cases)
    EXPECT_EQ(origins.Allows(c.origin), c.allowed) << origins.ToString() << " / " << c.origin;
}

// Words are split on spaces and tabs. Parsing lowercases the host, drops the default port and the
// trailing '/', and turns the Unicode host into its punycode form. An exact origin must match
// scheme, host and port. A "*." pattern matches the domain itself and any host under it, with any
// scheme and port.
TEST(AppOrigins, ListedOriginsAndHostPatterns) {
  std::optional<AppOrigins> list = AppOrigins::Parse(
      "https://Shop.Example.com:443/  *.vendor.example\thttp://127.0.0.1:8123 http://[::1]:8080 "
      "*.例子.com");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->ToString(),
            "https://shop.example.com *.vendor.example http://127.0.0.1:8123 http://[::1]:8080 "
            "*.xn--fsqu00a.com");
  ExpectOrigins(*list, {
                           {"https://shop.example.com", true},
                           {"http://shop.example.com", false},        // another scheme
                           {"https://shop.example.com:8443", false},  // another port
                           {"https://a.shop.example.com", false},     // not a pattern
                           {"https://example.com", false},
                           {"https://vendor.example", true},
                           {"http://a.b.vendor.example:8080", true},
                           {"https://badvendor.example", false},
                           {"https://vendor.example.evil.net", false},
                           {"http://127.0.0.1:8123", true},
                           {"http://127.0.0.1:8124", false},
                           {"http://[::1]:8080", true},
                           {"https://shop.xn--fsqu00a.com", true},
                           {"null", false},  // sandboxed, data: and the like
                           {"", false},
                           // An address counts by its origin.
                           {"https://shop.example.com/master/login?x=1", true},
                           {"https://shop.example.com@evil.example.net/", false},
                       });
  // ToString's output parses back to the same list, so a saved list round-trips.
  ASSERT_TRUE(AppOrigins::Parse(list->ToString()));
  EXPECT_EQ(AppOrigins::Parse(list->ToString())->ToString(), list->ToString());

  // "*" allows every origin, even the opaque "null".
  std::optional<AppOrigins> everyone = AppOrigins::Parse("*");
  ASSERT_TRUE(everyone);
  EXPECT_TRUE(everyone->AllowsEveryOrigin());
  ExpectOrigins(*everyone, {{"https://anyone.net", true}, {"null", true}});
}

// One bad word refuses the whole list. Refused words include: no scheme, a path, query or user
// part, a scheme other than http or https, a port above 65535, an empty host, a pattern on a
// public suffix such as "com" or "co.uk", an empty or numeric pattern, a doubled dot, and '_' in a
// host.
TEST(AppOrigins, MalformedListsAreRefused) {
  for (const char* list :
       {"", "   ", "shop.example.com", "https://shop.example.com/path", "https://a.example.com?x",
        "https://user@a.example.com", "ftp://a.example.com", "http://a.example.com:99999",
        "https://", "*.com", "*.co.uk", "*.", "*.1.2.3.4", "https://a.example.com *.exa mple.com",
        "*.a..example.com", "https://a_b.example.com"})
    EXPECT_FALSE(AppOrigins::Parse(list)) << list;
}

// The default is the service origin, the vendor origin with its path dropped, and a pattern for
// the service host's registrable domain. For an IP address or localhost the pattern is left out.
TEST(AppOrigins, DefaultIsTheServiceSiteAndTheVendorSite) {
  struct Case {
    const char* serviceOrigin;
    const char* list;
    std::vector<OriginCase> origins;
  } cases[] = {
      {"https://shop.example.co.uk",
       "https://shop.example.co.uk https://www.vendor.example *.example.co.uk",
       {{"https://shop.example.co.uk", true},
        {"http://other.example.co.uk:81", true},
        {"https://example.co.uk", true},
        {"https://other.co.uk", false},
        {"https://www.vendor.example", true},
        {"https://shop.vendor.example", false}}},
      // An address or localhost has no hosts under it: that origin alone.
      {"http://127.0.0.1:8080",
       "http://127.0.0.1:8080 https://www.vendor.example",
       {{"http://127.0.0.1:8080", true},
        {"http://127.0.0.1:8081", false},
        {"http://127.0.0.2:8080", false}}},
      {"http://localhost:8080",
       "http://localhost:8080 https://www.vendor.example",
       {{"http://localhost:8080", true}, {"http://a.localhost:8080", false}}},
  };
  for (const Case& c : cases) {
    AppOrigins origins = AppOrigins::Default(c.serviceOrigin, "https://www.vendor.example/home");
    EXPECT_EQ(origins.ToString(), c.list);
    ExpectOrigins(origins, c.origins);
  }
}

// A missing key gives the default built from ServiceOrigin. A malformed or empty value also falls
// back to the default, but raises the flag.
TEST(AppOrigins, DeploymentKeyOrTheDefault) {
  test::TempDir dir;
  const std::string ini = dir / "deployment.ini";
  const std::string head = "[deployment]\nServiceOrigin=https://shop.example.com\n";
  struct Case {
    std::string key;
    std::string list;
    bool malformed;
  } cases[] = {
      {"", "https://shop.example.com https://www.vorna.example *.example.com", false},
      {"AppOrigins=https://a.example.net *.b.example.net\n",
       "https://a.example.net *.b.example.net", false},
      {"AppOrigins=*\n", "*", false},
      {"AppOrigins=a.example.net\n",
       "https://shop.example.com https://www.vorna.example *.example.com", true},
      {"AppOrigins=\n", "https://shop.example.com https://www.vorna.example *.example.com", true},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(ini, head + c.key);
    // The flag starts as the opposite of the expected value, so the test proves AppOriginsOf
    // writes it in both directions.
    bool malformed = !c.malformed;
    EXPECT_EQ(AppOriginsOf(LoadDeploymentFrom(ini), &malformed).ToString(), c.list) << c.key;
    EXPECT_EQ(malformed, c.malformed) << c.key;
  }
}

}  // namespace
}  // namespace vorna
