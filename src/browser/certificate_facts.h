#pragma once
// What the certificate page shows of a server's certificates, read from their
// DER bytes. No engine, no display.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "browser/error_pages.h"

namespace vorna {

// Names, serial and validity of one DER certificate. A certificate that
// cannot be parsed gives empty values (and the zero times); `der` is kept.
CertificateFacts ReadCertificateFacts(const std::string& der);

// The certificate followed by each certificate of its issuer chain.
std::vector<CertificateFacts> CertificateChainFacts(GTlsCertificate* certificate);

}  // namespace vorna
