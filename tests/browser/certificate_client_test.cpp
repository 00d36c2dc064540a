// A server whose certificate the client refuses: the certificate page, and
// not one HTTP request reaches the server.
#include <atomic>

#include "browser/certificate_facts.h"
#include "browser/error_pages.h"
#include "browser_client_fixture.h"
#include "test_certificate.h"

namespace vorna::test {
namespace {

// Points the client's deployment at a TLS server whose certificate is self-signed; the test passes
// when an inspector target shows exactly the expected certificate error page and the server's
// logger has counted no request.
TEST_F(BrowserClientTest, ARefusedCertificateShowsItsPageAndNoRequestIsSent) {
  CertificateRequest request;
  // The common name carries markup, and the expected page is built from the facts of this same
  // certificate, so the page that is shown must match them exactly.
  request.commonName = "<b>shop</b>";
  request.serial = std::string("\x42\x10\x07", 3);
  request.notBefore = UtcTime(2024, 3, 5, 6, 7, 8);
  request.notAfter = UtcTime(2044, 3, 5, 6, 7, 8);
  request.ipAddress = "127.0.0.1";
  TestCertificate certificate = MakeCertificate(request);
  TempDir keys;
  WriteFileBytes(keys / "cert.pem", certificate.pem);
  WriteFileBytes(keys / "key.pem", certificate.keyPem);

  TestServer tls(keys / "cert.pem", keys / "key.pem");
  std::atomic<int> requests{0};
  // httplib calls the logger after each request it handles, so any request at all makes the count
  // nonzero.
  tls.Http().set_logger([&](const httplib::Request&, const httplib::Response&) { ++requests; });
  tls.Http().Get("/master/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>login</body></html>", "text/html");
  });
  tls.Start();
  client_.WriteDeployment(tls.Origin());
  client_.Start();
  ASSERT_NE(WaitForMainWindow().id, 0u);

  if (!WaitFor([&] { return ListensOn(client_.Pid(), 8180); }, 10))
    GTEST_SKIP() << "another client holds the inspector's port; the page cannot be read";
  // Self-signed: an unknown authority, and nothing else wrong with it.
  const std::string expected = CertificateErrorPageUri(
      CertificateErrorPage(tls.Origin() + "/master/login", G_TLS_CERTIFICATE_UNKNOWN_CA,
                           {ReadCertificateFacts(certificate.der)}));
  std::vector<InspectorTarget> targets;
  // targets keeps the last list that was read, and the loop below inspects it even when the wait
  // gave up.
  EXPECT_TRUE(WaitFor([&] {
    targets = InspectorTargets();
    for (const auto& target : targets)
      if (target.url == expected) return true;
    return false;
  }));
  for (const auto& target : targets) {
    // Each data: target that is not the expected page is decoded after its first comma and
    // reported, so a failure shows the page that was actually rendered.
    if (target.url.rfind("data:", 0) != 0) continue;
    gsize size = 0;
    guchar* page = g_base64_decode(target.url.substr(target.url.find(',') + 1).c_str(), &size);
    if (target.url != expected)
      ADD_FAILURE() << "shown: " << std::string(reinterpret_cast<char*>(page), size);
    g_free(page);
  }
  EXPECT_EQ(requests.load(), 0);
  CloseMainWindowAndExpectExit();
}

}  // namespace
}  // namespace vorna::test
