// The load-error and certificate pages byte for byte, the error numbers, and
// the rules for which failures show a page and when a crashed view reloads.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "browser/certificate_facts.h"
#include "browser/error_pages.h"
#include "test_certificate.h"

namespace vorna {
namespace {

// g_base64_encode returns a newly allocated string, so it is copied into a std::string and
// released with g_free.
std::string Base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// The retry button of the main page reloads exactly the start address passed in, embedded in its
// onclick handler.
TEST(LoadErrorPages, MainAndFramePagesByteForByte) {
  const std::string start = "https://shop.example/master/login";
  const std::string expected =
      "<html><head><title>加载失败. . .</title></head><body style='padding:50px;'>"
      "<h2>加载失败了<(︶︿︶)_... </h2>"
      "<p>1.&nbsp;网络不稳定</p>"
      "<p>2.&nbsp;请检查网络，重启客户端</p>"
      "<p>3.&nbsp;Vorna官网:&nbsp;https://www.vendor.example/</p>"
      "<p>4.&nbsp;微信公众号:&nbsp;“Vorna”</p>"
      "<input type='button' style='padding:7px 20px;cursor:pointer;' value='刷新重试' "
      "onclick='window.location.href=\"https://shop.example/master/login\"'/>"
      "</body></html>";
  // The vendor address always ends in '/', whether or not it was written so.
  EXPECT_EQ(LoadErrorMainPage("https://www.vendor.example", start), expected);
  // Same page with or without the trailing '/' on the vendor address.
  EXPECT_EQ(LoadErrorMainPage("https://www.vendor.example/", start), expected);
  // The frame page has no vendor lines and no button; its second hint tells the user to press F5
  // instead.
  EXPECT_EQ(LoadErrorFramePage(),
            "<html><head><title>加载失败. . .</title></head><body style='padding:50px;'>"
            "<h2>加载失败了<(︶︿︶)_... </h2>"
            "<p>1.&nbsp;网络不稳定</p>"
            "<p>2.&nbsp;请检查网络，重启客户端或者按F5刷新</p>"
            "</body></html>");
}

// Every cancellation, whether from WebKit's network domain, GIO or a policy change, maps to -3. An
// unknown protocol or an address that cannot be shown maps to -302. Only resolver not-found,
// refused, timed-out and TLS handshake get their own numbers; everything else falls back to -2, a
// temporary resolver failure included.
TEST(LoadErrorPages, EngineErrorsBecomeLoggedNumbers) {
  struct Case {
    GQuark domain;
    int code;
    int number;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, -3},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, -3},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, -3},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, -302},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, -302},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -105},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -102},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, -118},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, -107},
      {G_IO_ERROR, G_IO_ERROR_FAILED, -2},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, -2},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, -2},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, -2},
  };
  // The domain is printed by its quark string so a failure names it.
  for (const auto& c : cases)
    EXPECT_EQ(LoadErrorNumber(c.domain, c.code), c.number)
        << g_quark_to_string(c.domain) << " " << c.code;
}

// -3 is never shown. -302 stays quiet when the frame address or the failed address uses one of the
// schemes in these rows, but "weird:" is still shown. Any other number is shown even with those
// schemes, and also with an empty frame address.
TEST(LoadErrorPages, WhichFailuresShowAPage) {
  struct Case {
    int number;
    const char* frameUrl;
    const char* failedUrl;
    bool shown;
  } cases[] = {
      {-3, "https://a.example/", "https://a.example/x", false},
      {-302, "spotify:track:1", "https://a.example/x", false},
      {-302, "https://a.example/", "tencent://message?uin=1", false},
      {-302, "https://a.example/", "weird:thing", true},
      {-102, "spotify:track:1", "tencent://x", true},  // only unknown schemes are quiet
      {-105, "", "https://nowhere.example/", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadErrorShown(c.number, c.frameUrl, c.failedUrl), c.shown)
        << c.number << " " << c.frameUrl << " " << c.failedUrl;
}

TEST(LoadErrorPages, ACrashedViewReloadsItsStartPageUnlessItWasShowingIt) {
  const std::string start = "https://Shop.example/master/login";
  struct Case {
    std::string startUrl, current;
    bool reload;
  } cases[] = {
      {start, "https://shop.example/goods/list", true},
      {start, "https://shop.example/master/login", false},
      {start, "HTTPS://SHOP.EXAMPLE/master/login?next=1", false},  // compared without case
      {start, "", false},                                          // nothing had loaded
      {"", "https://shop.example/goods/list", false},              // a pop-up
      {"chrome://crash", "https://shop.example/goods/list", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReloadAfterCrash(c.startUrl, c.current), c.reload) << c.startUrl << " " << c.current;
}

// Months 1 to 12 become English names and any other value becomes "Invalid". Time fields are
// padded to two digits. A default-constructed time gives "Unspecified".
TEST(CertificatePage, TimesAndStatusNames) {
  struct TimeCase {
    CertificateTime time;
    const char* text;
  } times[] = {
      {{2024, 3, 5, 6, 7, 8}, "March 5, 2024 06:07:08"},
      {{1999, 12, 31, 23, 59, 59}, "December 31, 1999 23:59:59"},
      {{2024, 13, 5, 6, 7, 8}, "Invalid 5, 2024 06:07:08"},
      {{2024, 0, 1, 0, 0, 0}, "Invalid 1, 2024 00:00:00"},
      {{}, "Unspecified"},
  };
  for (const auto& c : times) EXPECT_EQ(FormatCertificateTime(c.time), c.text);

  // The seven flags in VALIDATE_ALL give six names in this fixed order, because the not-yet-valid
  // and expired flags share the date status.
  EXPECT_EQ(
      CertificateStatusNames(G_TLS_CERTIFICATE_VALIDATE_ALL),
      (std::vector<std::string>{"CERT_STATUS_COMMON_NAME_INVALID", "CERT_STATUS_DATE_INVALID",
                                "CERT_STATUS_AUTHORITY_INVALID", "CERT_STATUS_REVOKED",
                                "CERT_STATUS_INVALID", "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"}));
  // Not yet valid and expired are one status.
  EXPECT_EQ(CertificateStatusNames(G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_EXPIRED),
            std::vector<std::string>{"CERT_STATUS_DATE_INVALID"});
  // No flags give no status names, not an empty entry.
  EXPECT_TRUE(CertificateStatusNames(0).empty());
}

// One code is chosen by precedence, from low to high: date, weak signature, common name,
// authority, revoked, invalid. For example, BAD_IDENTITY|UNKNOWN_CA gives -202, and
// REVOKED|GENERIC_ERROR gives -207. Zero flags also give -207.
TEST(CertificatePage, TheMostSeriousErrorIsShown) {
  struct Case {
    unsigned flags;
    int code;
    const char* name;
  } cases[] = {
      {G_TLS_CERTIFICATE_EXPIRED, -201, "ERR_CERT_DATE_INVALID"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_INSECURE, -208,
       "ERR_CERT_WEAK_SIGNATURE_ALGORITHM"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_INSECURE, -200,
       "ERR_CERT_COMMON_NAME_INVALID"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_UNKNOWN_CA, -202,
       "ERR_CERT_AUTHORITY_INVALID"},
      {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_REVOKED, -206, "ERR_CERT_REVOKED"},
      {G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_GENERIC_ERROR, -207, "ERR_CERT_INVALID"},
      {0, -207, "ERR_CERT_INVALID"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CertificateErrorCode(c.flags), c.code) << c.flags;
    EXPECT_EQ(EngineErrorName(c.code), c.name);
  }
  // A code with no certificate name gets "UNKNOWN".
  EXPECT_EQ(EngineErrorName(-2), "UNKNOWN");
}

TEST(CertificatePage, ExactPageWithEveryServerValueEscaped) {
  test::CertificateRequest request;
  request.commonName = "<script>app.openCrashBox()</script>";
  // The explicit length keeps the embedded zero byte, which a C-string constructor would cut off.
  // The page's serial row shows these raw bytes in base64.
  request.serial = std::string("\x0a\xbc\x00\x7f", 4);
  request.notBefore = test::UtcTime(2024, 3, 5, 6, 7, 8);
  request.notAfter = test::UtcTime(2030, 11, 30, 23, 59, 59);
  test::TestCertificate certificate = test::MakeCertificate(request);

  CertificateFacts facts = ReadCertificateFacts(certificate.der);
  EXPECT_EQ(facts.subject, request.commonName);
  EXPECT_EQ(facts.issuer, request.commonName);  // self-signed
  EXPECT_EQ(facts.serial, request.serial);
  // Our PEM is the standard one.
  EXPECT_EQ(PemFromDer(certificate.der), certificate.pem);

  // Quotes, apostrophes and '&' are escaped in both the href and the link text.
  const std::string url = "https://127.0.0.1:8443/a?b=\"c\"&d='e'";
  const std::string escapedUrl = "https://127.0.0.1:8443/a?b=&quot;c&quot;&amp;d=&#39;e&#39;";
  const std::string escapedName = "&lt;script&gt;app.openCrashBox()&lt;/script&gt;";
  // The error line carries the name and code chosen from the flags. Each status name is followed
  // by its own <br/>. The DER and PEM rows hold base64 of the whole encodings, not the raw text.
  const std::string expected =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
      "<h3>Page failed to load.</h3>URL: <a href=\"" +
      escapedUrl + "\">" + escapedUrl +
      "</a><br/>Error: ERR_CERT_AUTHORITY_INVALID (-202)<br/>"
      "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>"
      "<tr><td>Subject</td><td>" +
      escapedName + "</td></tr><tr><td>Issuer</td><td>" + escapedName +
      "</td></tr><tr><td>Serial #*</td><td>CrwAfw==</td></tr>"
      "<tr><td>Status</td><td>CERT_STATUS_COMMON_NAME_INVALID<br/>"
      "CERT_STATUS_AUTHORITY_INVALID<br/></td></tr>"
      "<tr><td>Valid Start</td><td>March 5, 2024 06:07:08</td></tr>"
      "<tr><td>Valid Expiry</td><td>November 30, 2030 23:59:59</td></tr>"
      "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
      Base64(certificate.der) +
      "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
      Base64(certificate.pem) +
      "</td></tr></table> * Displayed value is base64 encoded.</body></html>";
  // Unknown authority outranks a bad identity, hence -202 on the page. Both statuses are still
  // listed.
  const unsigned flags = G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY;
  EXPECT_EQ(CertificateErrorPage(url, flags, {facts}), expected);
  // The data URI is the whole page in base64 behind a text/html prefix.
  EXPECT_EQ(CertificateErrorPageUri(expected), "data:text/html;base64," + Base64(expected));
}

TEST(CertificatePage, ChainNamesAndEmptyValues) {
  test::CertificateRequest authorityRequest;
  authorityRequest.organization = "Shop Test Authority";  // no common name: O is shown
  authorityRequest.authority = true;
  authorityRequest.notBefore = test::UtcTime(2020, 1, 1, 0, 0, 0);
  authorityRequest.notAfter = test::UtcTime(2040, 1, 1, 0, 0, 0);
  test::TestCertificate authority = test::MakeCertificate(authorityRequest);
  // The leaf copies the authority's request, so it has the same organization and dates;
  // MakeCertificate's second argument makes the authority sign it.
  test::CertificateRequest leafRequest = authorityRequest;
  leafRequest.authority = false;
  leafRequest.commonName = "shop.example";
  test::TestCertificate leaf = test::MakeCertificate(leafRequest, &authority);

  GError* error = nullptr;
  // Passing -1 reads the PEM up to its terminating zero; the two concatenated blocks yield a leaf
  // certificate linked to its issuer.
  GTlsCertificate* chain =
      g_tls_certificate_new_from_pem((leaf.pem + authority.pem).c_str(), -1, &error);
  ASSERT_TRUE(chain) << (error ? error->message : "");
  // The facts list the leaf first, then its issuer, and are still used after the chain is released
  // on the next line.
  std::vector<CertificateFacts> facts = CertificateChainFacts(chain);
  g_object_unref(chain);
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0].subject, "shop.example");
  EXPECT_EQ(facts[0].issuer, "Shop Test Authority");
  EXPECT_EQ(facts[1].subject, "Shop Test Authority");
  EXPECT_EQ(facts[0].der, leaf.der);
  EXPECT_EQ(facts[1].der, authority.der);
  // With zero flags the page still lists every certificate in the chain, the issuer's rows
  // included.
  std::string page = CertificateErrorPage("https://shop.example/", 0, facts);
  EXPECT_NE(page.find(Base64(authority.der)), std::string::npos) << "the issuer's rows too";

  // Bytes that are no certificate give empty values, never a failure.
  CertificateFacts garbage = ReadCertificateFacts("not a certificate");
  // The DER field keeps the input bytes as given, while every parsed field stays empty.
  EXPECT_EQ(garbage.subject, "");
  EXPECT_EQ(garbage.der, "not a certificate");
  page = CertificateErrorPage("https://shop.example/", G_TLS_CERTIFICATE_EXPIRED, {garbage});
  // An empty text field is rendered as &nbsp; and a missing time as "Unspecified".
  EXPECT_NE(page.find("<tr><td>Subject</td><td>&nbsp;</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>Valid Start</td><td>Unspecified</td></tr>"), std::string::npos);
}

}  // namespace
}  // namespace vorna
