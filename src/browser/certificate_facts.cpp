/*
 * Reads what the certificate page shows from DER certificate bytes: display names of subject and
 * issuer, the serial, and the validity times broken into UTC fields. ReadCertificateFacts parses
 * one certificate with GnuTLS and fills a CertificateFacts, leaving a field empty whenever the
 * library call for it fails. CertificateChainFacts walks a GTlsCertificate and its issuers, takes
 * each one's DER bytes and hands them to ReadCertificateFacts. DnValue and DisplayName search the
 * subject or issuer name, and AttributeText turns the value found into UTF-8.
 */
#include "browser/certificate_facts.h"

#include <gnutls/x509.h>

#include <ctime>
#include <memory>

namespace vorna {
namespace {

// Lets CertificatePtr release the GnuTLS certificate on every return path of ReadCertificateFacts,
// including the early ones after a failed import.
struct CertificateDeleter {
  void operator()(gnutls_x509_crt_int* certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using CertificatePtr = std::unique_ptr<gnutls_x509_crt_int, CertificateDeleter>;

// The text of one attribute value as UTF-8; the two wide string types are
// converted, anything else is taken as it is and made valid.
std::string AttributeText(const gnutls_x509_ava_st& value) {
  // ASN.1 universal tags for UniversalString (four bytes per character) and BMPString (two bytes
  // per character), both big-endian; they are the only value types converted here.
  constexpr unsigned long kUniversalString = 28, kBmpString = 30;
  const char* from = value.value_tag == kBmpString         ? "UTF-16BE"
                     : value.value_tag == kUniversalString ? "UCS-4BE"
                                                           : nullptr;
  std::string text(reinterpret_cast<const char*>(value.value.data), value.value.size);
  if (from) {
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", from,
                                 nullptr, nullptr, nullptr);
    // A value that cannot be converted becomes empty rather than keeping its raw wide bytes.
    text = converted ? converted : "";
    g_free(converted);
  }
  // Invalid UTF-8 sequences, possible in the types taken as they are, are replaced so the result
  // is always valid UTF-8.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  text = valid;
  g_free(valid);
  return text;
}

// The first value of `oid` in a distinguished name, as written (no escaping:
// the page escapes what it shows); empty when absent.
std::string DnValue(gnutls_x509_dn_t dn, const char* oid) {
  // Walks RDN by RDN and AVA by AVA. "Not found" at ava > 0 only ends the current RDN. Any error
  // at ava 0 means the RDNs are used up, so the search ends empty. Any other error also ends it
  // empty.
  for (int rdn = 0;; ++rdn) {
    for (int ava = 0;; ++ava) {
      gnutls_x509_ava_st value;
      int result = gnutls_x509_dn_get_rdn_ava(dn, rdn, ava, &value);
      if (result == GNUTLS_E_ASN1_ELEMENT_NOT_FOUND && ava > 0) break;  // next RDN
      if (result < 0) return {};                                        // no more RDNs
      std::string valueOid(reinterpret_cast<const char*>(value.oid.data), value.oid.size);
      // The OID datum may include its terminating NUL, which would make the comparison with `oid`
      // fail.
      if (!valueOid.empty() && valueOid.back() == '\0') valueOid.pop_back();
      if (valueOid == oid) return AttributeText(value);
    }
  }
}

// Common name, else organisation, else organisational unit.
std::string DisplayName(gnutls_x509_dn_t dn) {
  // A value that is present but empty counts as absent, so the next attribute is tried.
  for (const char* oid : {GNUTLS_OID_X520_COMMON_NAME, GNUTLS_OID_X520_ORGANIZATION_NAME,
                          GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME}) {
    std::string value = DnValue(dn, oid);
    if (!value.empty()) return value;
  }
  return {};
}

CertificateTime TimeOf(time_t seconds) {
  CertificateTime time;
  std::tm parts{};
  // GnuTLS reports an unreadable time as (time_t)-1; that case and a failed conversion keep the
  // zero CertificateTime. Otherwise tm_year counts from 1900 and tm_mon from 0, hence the two
  // offsets.
  if (seconds == static_cast<time_t>(-1) || !gmtime_r(&seconds, &parts)) return time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  return time;
}

}  // namespace

CertificateFacts ReadCertificateFacts(const std::string& der) {
  CertificateFacts facts;
  // Stored before parsing, so even a certificate that fails to import keeps its bytes.
  facts.der = der;
  gnutls_x509_crt_t raw = nullptr;
  if (gnutls_x509_crt_init(&raw) < 0) return facts;
  CertificatePtr certificate(raw);
  // gnutls_datum_t holds a non-const pointer, hence the const_cast over the string's bytes.
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                      static_cast<unsigned>(der.size())};
  if (gnutls_x509_crt_import(raw, &data, GNUTLS_X509_FMT_DER) < 0) return facts;
  gnutls_x509_dn_t subject = nullptr, issuer = nullptr;  // owned by the certificate
  if (gnutls_x509_crt_get_subject(raw, &subject) >= 0) facts.subject = DisplayName(subject);
  if (gnutls_x509_crt_get_issuer(raw, &issuer) >= 0) facts.issuer = DisplayName(issuer);
  // When the call fails, for example for a serial longer than these 64 bytes, facts.serial stays
  // empty.
  unsigned char serial[64];
  size_t serialSize = sizeof serial;
  if (gnutls_x509_crt_get_serial(raw, serial, &serialSize) >= 0)
    facts.serial.assign(reinterpret_cast<char*>(serial), serialSize);
  facts.validStart = TimeOf(gnutls_x509_crt_get_activation_time(raw));
  facts.validExpiry = TimeOf(gnutls_x509_crt_get_expiration_time(raw));
  return facts;
}

std::vector<CertificateFacts> CertificateChainFacts(GTlsCertificate* certificate) {
  std::vector<CertificateFacts> chain;
  // A chain that points back at itself must not run forever.
  constexpr size_t kLongestChain = 16;
  // Each step asks the current certificate for its issuer; the walk stops at a null issuer or
  // after 16 entries, whichever comes first.
  for (GTlsCertificate* at = certificate; at && chain.size() < kLongestChain;
       at = g_tls_certificate_get_issuer(at)) {
    GByteArray* der = nullptr;
    g_object_get(at, "certificate", &der, nullptr);
    std::string bytes;
    // A certificate whose bytes cannot be read still gets an entry, with empty der and empty
    // facts.
    if (der) {
      bytes.assign(reinterpret_cast<const char*>(der->data), der->len);
      g_byte_array_unref(der);
    }
    chain.push_back(ReadCertificateFacts(bytes));
  }
  return chain;
}

}  // namespace vorna
