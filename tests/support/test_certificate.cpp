/*
 * Builds X.509 test certificates with GnuTLS. Each call makes a fresh P-256 ECDSA key and fills in
 * the requested serial, validity, names, IPv4 alternative name and CA flag. It then signs with
 * SHA-256, either with the new key or with the issuer's certificate and key, re-imported from
 * their PEM text. Each failing GnuTLS step throws std::runtime_error through Check, naming the
 * step.
 */
#include "test_certificate.h"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <stdexcept>

namespace vorna::test {
namespace {

// GnuTLS returns negative codes on failure, so any negative result becomes an exception carrying
// the step name and gnutls_strerror's text.
void Check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(result));
}

std::string Export(gnutls_x509_crt_t certificate, gnutls_x509_crt_fmt_t format) {
  gnutls_datum_t out{};
  Check(gnutls_x509_crt_export2(certificate, format, &out), "export certificate");
  // The exported buffer belongs to GnuTLS, so its bytes are copied into the string before
  // gnutls_free releases it.
  std::string bytes(reinterpret_cast<char*>(out.data), out.size);
  gnutls_free(out.data);
  return bytes;
}

// Wraps the string's bytes without copying, so the datum is only usable while that string lives
// unchanged.
gnutls_datum_t Datum(const std::string& bytes) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
          static_cast<unsigned>(bytes.size())};
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, hence the offsets. timegm reads the fields as UTC,
// not local time.
time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return timegm(&parts);
}

TestCertificate MakeCertificate(const CertificateRequest& request, const TestCertificate* issuer) {
  gnutls_x509_privkey_t key;
  Check(gnutls_x509_privkey_init(&key), "key");
  Check(gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                     GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
        "generate key");
  gnutls_x509_crt_t certificate;
  Check(gnutls_x509_crt_init(&certificate), "certificate");
  Check(gnutls_x509_crt_set_version(certificate, 3), "version");
  Check(gnutls_x509_crt_set_serial(certificate, request.serial.data(), request.serial.size()),
        "serial");
  Check(gnutls_x509_crt_set_activation_time(certificate, request.notBefore), "not before");
  Check(gnutls_x509_crt_set_expiration_time(certificate, request.notAfter), "not after");
  if (!request.commonName.empty())
    Check(gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0,
                                        request.commonName.data(), request.commonName.size()),
          "common name");
  if (!request.organization.empty())
    Check(gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_ORGANIZATION_NAME, 0,
                                        request.organization.data(), request.organization.size()),
          "organization");
  if (!request.ipAddress.empty()) {
    // The address is parsed as IPv4 into four bytes, so the alternative name is always a 4-byte IP
    // entry.
    unsigned char address[4];
    inet_pton(AF_INET, request.ipAddress.c_str(), address);
    Check(gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, address,
                                               sizeof address, GNUTLS_FSAN_SET),
          "address");
  }
  // A negative path length leaves the path-length limit out of the CA constraint.
  Check(gnutls_x509_crt_set_basic_constraints(certificate, request.authority ? 1 : 0, -1),
        "constraints");
  Check(gnutls_x509_crt_set_key(certificate, key), "public key");

  // Self-signed by default: the certificate is its own signer with its own key unless an issuer
  // replaces both below.
  gnutls_x509_crt_t signer = certificate;
  gnutls_x509_privkey_t signerKey = key;
  gnutls_x509_crt_t issuerCertificate = nullptr;
  gnutls_x509_privkey_t issuerKey = nullptr;
  if (issuer) {
    Check(gnutls_x509_crt_init(&issuerCertificate), "issuer");
    gnutls_datum_t pem = Datum(issuer->pem);
    Check(gnutls_x509_crt_import(issuerCertificate, &pem, GNUTLS_X509_FMT_PEM), "issuer import");
    Check(gnutls_x509_privkey_init(&issuerKey), "issuer key");
    gnutls_datum_t keyPem = Datum(issuer->keyPem);
    Check(gnutls_x509_privkey_import(issuerKey, &keyPem, GNUTLS_X509_FMT_PEM), "issuer key import");
    signer = issuerCertificate;
    signerKey = issuerKey;
  }
  // Signing covers every field set above, so any subject or extension change has to come before
  // this call.
  Check(gnutls_x509_crt_sign2(certificate, signer, signerKey, GNUTLS_DIG_SHA256, 0), "sign");

  TestCertificate made;
  made.pem = Export(certificate, GNUTLS_X509_FMT_PEM);
  made.der = Export(certificate, GNUTLS_X509_FMT_DER);
  gnutls_datum_t keyOut{};
  Check(gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &keyOut), "export key");
  made.keyPem.assign(reinterpret_cast<char*>(keyOut.data), keyOut.size);
  gnutls_free(keyOut.data);

  // The returned strings own their bytes, so every GnuTLS handle can be released before returning.
  if (issuerCertificate) gnutls_x509_crt_deinit(issuerCertificate);
  if (issuerKey) gnutls_x509_privkey_deinit(issuerKey);
  gnutls_x509_crt_deinit(certificate);
  gnutls_x509_privkey_deinit(key);
  return made;
}

}  // namespace vorna::test
