/*
 * Turns failed loads into error numbers and HTML pages. LoadErrorNumber maps GLib and WebKit error
 * domains to negative numbers, and LoadErrorShown and ReloadAfterCrash decide what the window does
 * next. The plain pages share one head, and the main-frame version adds a retry button that goes
 * to the start URL. The certificate page starts from the TLS flags: kStatuses gives each flag its
 * status name and error code, kErrorSeverity picks the single code to report, and kErrorNames
 * names it. The finished page is served as a base64 data URI.
 */
#include "browser/error_pages.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "config/text_encoding.h"

namespace vorna {
namespace {

constexpr const char* kBrand = "Vorna";

// g_base64_encode returns a newly allocated string, so it is copied into the result and then
// freed.
std::string Base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text = encoded;
  g_free(encoded);
  return text;
}

// The head of both load-error pages: title, heading and the first hint.
std::string LoadErrorPageStart() {
  return "<html><head><title>加载失败. . .</title></head><body style='padding:50px;'>"
         "<h2>加载失败了<(︶︿︶)_... </h2>"
         "<p>1.&nbsp;网络不稳定</p>";
}

// One certificate status flag: its name and the engine error it stands for.
struct CertificateStatus {
  // Can hold several GLib TLS flags; an entry matches when any one of them is set, so a
  // certificate that is either not yet active or expired counts as the date status.
  unsigned flags;
  const char* name;
  int error;
};
// In the order the page lists them.
constexpr CertificateStatus kStatuses[] = {
    {G_TLS_CERTIFICATE_BAD_IDENTITY, "CERT_STATUS_COMMON_NAME_INVALID", -200},
    {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_EXPIRED, "CERT_STATUS_DATE_INVALID", -201},
    {G_TLS_CERTIFICATE_UNKNOWN_CA, "CERT_STATUS_AUTHORITY_INVALID", -202},
    {G_TLS_CERTIFICATE_REVOKED, "CERT_STATUS_REVOKED", -206},
    {G_TLS_CERTIFICATE_GENERIC_ERROR, "CERT_STATUS_INVALID", -207},
    {G_TLS_CERTIFICATE_INSECURE, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM", -208},
};
// Most serious first.
constexpr int kErrorSeverity[] = {-207, -206, -202, -200, -208, -201};

struct EngineError {
  int code;
  const char* name;
};
constexpr EngineError kErrorNames[] = {
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-208, "ERR_CERT_WEAK_SIGNATURE_ALGORITHM"},
};

// Gives an empty value a non-breaking space, so its table cell still has content.
std::string ValueOrSpace(const std::string& value) { return value.empty() ? "&nbsp;" : value; }

}  // namespace

// Only the listed domain and code pairs get a number of their own; any other code, including an
// unknown code in a known domain, becomes kLoadFailed. Every error in the TLS domain becomes -107,
// whatever its code.
int LoadErrorNumber(GQuark domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR) {
    if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return kLoadAborted;
    if (code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return kLoadUnknownScheme;
  } else if (domain == WEBKIT_POLICY_ERROR) {
    // A frame load interrupted by a policy change is also what every download
    // leaves behind in its frame.
    if (code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) return kLoadAborted;
    if (code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) return kLoadUnknownScheme;
  } else if (domain == G_RESOLVER_ERROR) {
    if (code == G_RESOLVER_ERROR_NOT_FOUND) return -105;
  } else if (domain == G_IO_ERROR) {
    // The network layer's own word for a load given up because another
    // replaced it (the certificate page does that to the refused load).
    if (code == G_IO_ERROR_CANCELLED) return kLoadAborted;
    if (code == G_IO_ERROR_CONNECTION_REFUSED) return -102;
    if (code == G_IO_ERROR_TIMED_OUT) return -118;
  } else if (domain == G_TLS_ERROR) {
    // Certificate problems take their own path; what reaches here failed
    // before any certificate was seen.
    return -107;
  }
  return kLoadFailed;
}

// Aborted loads, which include downloads and replaced loads, never get a page. An unknown scheme
// is hidden only when the frame URL starts with "spotify:" or the failed URL starts with
// "tencent:"; rfind at position 0 is a prefix test.
bool LoadErrorShown(int number, const std::string& frameUrl, const std::string& failedUrl) {
  if (number == kLoadAborted) return false;
  if (number == kLoadUnknownScheme &&
      (frameUrl.rfind("spotify:", 0) == 0 || failedUrl.rfind("tencent:", 0) == 0))
    return false;
  return true;
}

bool ReloadAfterCrash(const std::string& startUrl, const std::string& mainFrameUrl) {
  if (startUrl.empty() || startUrl == "chrome://crash" || mainFrameUrl.empty()) return false;
  gchar* start = g_ascii_strdown(startUrl.c_str(), -1);
  gchar* current = g_ascii_strdown(mainFrameUrl.c_str(), -1);
  bool showingStart = g_str_has_prefix(current, start);
  g_free(start);
  g_free(current);
  return !showingStart;
}

// Adds a slash only when one is missing, so "x.example/" is returned as it is; an empty site
// becomes "/".
std::string VendorHomePage(const std::string& vendorSite) {
  if (!vendorSite.empty() && vendorSite.back() == '/') return vendorSite;
  return vendorSite + "/";
}

std::string LoadErrorMainPage(const std::string& vendorSite, const std::string& startUrl) {
  return LoadErrorPageStart() + "<p>2.&nbsp;请检查网络，重启客户端</p>" + "<p>3.&nbsp;" + kBrand +
         "官网:&nbsp;" + VendorHomePage(vendorSite) + "</p>" + "<p>4.&nbsp;微信公众号:&nbsp;“" +
         kBrand + "”</p>" +
         "<input type='button' style='padding:7px 20px;cursor:pointer;' value='刷新重试' "
         "onclick='window.location.href=\"" +
         startUrl + "\"'/>" + "</body></html>";
}

std::string LoadErrorFramePage() {
  return LoadErrorPageStart() + "<p>2.&nbsp;请检查网络，重启客户端或者按F5刷新</p>" +
         "</body></html>";
}

// A time whose fields are all zero is shown as "Unspecified", and a month outside 1..12 prints as
// "Invalid" instead of indexing outside kMonths.
std::string FormatCertificateTime(const CertificateTime& t) {
  if (t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0)
    return "Unspecified";
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "Invalid";
  char text[96];
  std::snprintf(text, sizeof text, "%s %d, %d %02d:%02d:%02d", month, t.day, t.year, t.hour,
                t.minute, t.second);
  return text;
}

// Names come in kStatuses order with each entry at most once: the flags EXPIRED|UNKNOWN_CA give
// the date status and then the authority status.
std::vector<std::string> CertificateStatusNames(unsigned tlsFlags) {
  std::vector<std::string> names;
  for (const auto& status : kStatuses)
    if (tlsFlags & status.flags) names.emplace_back(status.name);
  return names;
}

// Walks the severity list and returns the first code whose flags are set. For EXPIRED|UNKNOWN_CA,
// -202 comes before -201, so the result is -202. Flags that match no entry, including 0, fall back
// to -207.
int CertificateErrorCode(unsigned tlsFlags) {
  for (int error : kErrorSeverity)
    for (const auto& status : kStatuses)
      if (status.error == error && (tlsFlags & status.flags)) return error;
  return -207;
}

std::string EngineErrorName(int code) {
  for (const auto& error : kErrorNames)
    if (error.code == code) return error.name;
  return "UNKNOWN";
}

// Breaks the base64 text into lines of 64 characters between the BEGIN and END lines: 100
// characters become a line of 64 and a line of 36.
std::string PemFromDer(const std::string& der) {
  std::string base64 = Base64(der);
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (size_t at = 0; at < base64.size(); at += 64) {
    if (at > 0) pem += '\n';
    pem += base64.substr(at, 64);
  }
  return pem + "\n-----END CERTIFICATE-----\n";
}

// The subject, issuer, serial, status and validity rows describe only the first certificate in the
// chain. Every certificate in the chain adds its own DER and PEM rows, and both are base64-encoded
// again, as the page's footnote says.
std::string CertificateErrorPage(const std::string& url, unsigned tlsFlags,
                                 const std::vector<CertificateFacts>& chain) {
  const std::string link = HtmlEscape(url);
  const int error = CertificateErrorCode(tlsFlags);
  std::string page =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
      "<h3>Page failed to load.</h3>URL: <a href=\"" +
      link + "\">" + link + "</a><br/>Error: " + EngineErrorName(error) + " (" +
      std::to_string(error) + ")" + "<br/>";

  // Stands in for the first certificate when the chain is empty, so those rows show empty values
  // or "Unspecified".
  CertificateFacts none;
  const CertificateFacts& first = chain.empty() ? none : chain.front();
  std::string status;
  for (const auto& name : CertificateStatusNames(tlsFlags)) status += name + "<br/>";
  auto row = [](const char* field, const std::string& value) {
    return std::string("<tr><td>") + field + "</td><td>" + ValueOrSpace(value) + "</td></tr>";
  };
  page += "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>";
  page += row("Subject", HtmlEscape(first.subject));
  page += row("Issuer", HtmlEscape(first.issuer));
  page += row("Serial #*", HtmlEscape(Base64(first.serial)));
  page += row("Status", status);
  page += row("Valid Start", HtmlEscape(FormatCertificateTime(first.validStart)));
  page += row("Valid Expiry", HtmlEscape(FormatCertificateTime(first.validExpiry)));
  constexpr const char* kWide = "<td style=\"max-width:800px;overflow:scroll;\">";
  for (const auto& certificate : chain) {
    page += std::string("<tr><td>DER Encoded*</td>") + kWide +
            ValueOrSpace(HtmlEscape(Base64(certificate.der))) + "</td></tr>";
    page += std::string("<tr><td>PEM Encoded*</td>") + kWide +
            ValueOrSpace(HtmlEscape(Base64(PemFromDer(certificate.der)))) + "</td></tr>";
  }
  page += "</table> * Displayed value is base64 encoded.";
  return page + "</body></html>";
}

// Base64 lets the page go into the URI without percent-escaping its HTML.
std::string CertificateErrorPageUri(const std::string& page) {
  return "data:text/html;base64," + Base64(page);
}

}  // namespace vorna
