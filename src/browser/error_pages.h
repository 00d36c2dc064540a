#pragma once
// The pages the client shows instead of a page that could not be loaded, and
// the numbers load errors are logged with. Pure text building: no engine, no
// display (the engine's error domains are only compared).
#include <glib.h>

#include <string>
#include <vector>

namespace vorna {

// Engine error numbers used in the log and the pages.
inline constexpr int kLoadAborted = -3;
inline constexpr int kLoadUnknownScheme = -302;
inline constexpr int kLoadFailed = -2;

// The number a load failure is logged with; anything unknown is kLoadFailed.
int LoadErrorNumber(GQuark domain, int code);

// Whether a failed load is logged and gets a page: not when it was aborted,
// nor for an unknown scheme when the frame shows a "spotify:" address or the
// failed address is a "tencent:" one.
bool LoadErrorShown(int number, const std::string& frameUrl, const std::string& failedUrl);

// Whether a view whose web process died loads `startUrl` again: not without a
// start URL, not before anything loaded, and not when the start page itself
// was showing (it may be what brought the process down).
bool ReloadAfterCrash(const std::string& startUrl, const std::string& mainFrameUrl);

// The vendor's home page as shown to the user: always ends in '/'.
std::string VendorHomePage(const std::string& vendorSite);

// The page shown in place of a main frame that failed; its button loads `startUrl`.
std::string LoadErrorMainPage(const std::string& vendorSite, const std::string& startUrl);
// The smaller page written into a frame that failed.
std::string LoadErrorFramePage();

// ---- the certificate page

// A certificate time in UTC; all zero when the certificate gives none.
struct CertificateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// "March 5, 2024 06:07:08"; "Invalid" for a month out of range; "Unspecified"
// for the zero time.
std::string FormatCertificateTime(const CertificateTime& time);

// What the page shows of one certificate.
struct CertificateFacts {
  std::string subject;  // display names: CN, else O, else OU
  std::string issuer;
  std::string serial;  // the serial number's bytes as stored
  CertificateTime validStart, validExpiry;
  std::string der;
};

// `tlsFlags` are GTlsCertificateFlags. Status names in a fixed order, and the
// most serious of the matching engine errors (ERR_CERT_INVALID when no known
// flag is set: the certificate was refused all the same).
std::vector<std::string> CertificateStatusNames(unsigned tlsFlags);
int CertificateErrorCode(unsigned tlsFlags);
// "ERR_CERT_..." for the certificate error codes, "UNKNOWN" otherwise.
std::string EngineErrorName(int code);

// The PEM text of a DER certificate: Base64 in lines of 64 between the markers.
std::string PemFromDer(const std::string& der);

// `chain` is the server's certificate followed by its issuers; the table rows
// describe the first one. Every value and the URL are escaped.
std::string CertificateErrorPage(const std::string& url, unsigned tlsFlags,
                                 const std::vector<CertificateFacts>& chain);
// The page as the data: URI the main frame loads.
std::string CertificateErrorPageUri(const std::string& page);

}  // namespace vorna
