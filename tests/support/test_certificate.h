#pragma once
// Certificates made by a test: self-signed, or signed by another test
// certificate, with the names, serial and validity the test chooses.
#include <ctime>
#include <string>

namespace vorna::test {

struct CertificateRequest {
  std::string commonName;                       // empty: none
  std::string organization;                     // empty: none
  std::string serial = std::string("\x01", 1);  // bytes as stored
  time_t notBefore = 0;
  time_t notAfter = 0;
  std::string ipAddress;  // a subject alternative name, e.g. "127.0.0.1"
  bool authority = false;
};

struct TestCertificate {
  std::string pem, der, keyPem;
};

// Signed by `issuer` when given, else by its own key.
TestCertificate MakeCertificate(const CertificateRequest& request,
                                const TestCertificate* issuer = nullptr);

// Seconds since 1970 of a UTC time.
time_t UtcTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace vorna::test
