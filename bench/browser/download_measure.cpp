// Measures, over several runs of the real client against a loopback server:
//  - a 200 MiB upgrade package from our own host: from the request reaching
//    the server to the installer being started, next to curl fetching the
//    same address, and how many progress commands (32003) the client posted;
//  - a web process killed on another page: from the kill to the end of the
//    start page's load in the new web process.
//
//   scripts/with-display.sh build/bench/download_measure [runs]
#include <glib.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client_harness.h"
#include "debian_package.h"
#include "measure.h"
#include "temp_dir.h"
#include "test_server.h"

namespace {

using vorna::test::ClientHarness;
using vorna::test::Median;
using vorna::test::WaitFor;

constexpr size_t kPackageSize = size_t{200} << 20;
constexpr size_t kPiece = size_t{1} << 20;

gint64 Now() { return g_get_monotonic_time(); }
double Ms(gint64 from, gint64 to) { return (to - from) / 1000.0; }

// The number the client logged with the finished package.
int ProgressPosts(const std::string& log) {
  size_t at = log.rfind(" progress updates");
  if (at == std::string::npos) return -1;
  size_t start = log.rfind(' ', at - 1);
  return std::atoi(log.c_str() + start + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string package = vorna::test::DebianPackage(kPackageSize);
  enum class Mode { kUpgrade, kCrash } mode = Mode::kUpgrade;
  std::atomic<gint64> requested{0}, loaded{0};
  std::atomic<int> logins{0};
  std::atomic<bool> otherLoaded{false};

  vorna::test::TestServer server;
  server.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    std::string script;
    if (mode == Mode::kUpgrade)
      script = "location.href = '/pkg/vorna_big.deb';";
    else if (logins++ == 0)
      script = "addEventListener('load', () => location.href = '/other');";
    else
      script = "addEventListener('load', () => fetch('/loaded'));";
    res.set_content("<html><body><script>" + script + "</script></body></html>", "text/html");
  });
  server.Http().Get("/other", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><script>fetch('/other-loaded')</script></body></html>",
                    "text/html");
  });
  server.Http().Get("/other-loaded", [&](const httplib::Request&, httplib::Response& res) {
    otherLoaded = true;
    res.set_content("ok", "text/plain");
  });
  server.Http().Get("/loaded", [&](const httplib::Request&, httplib::Response& res) {
    loaded = Now();
    res.set_content("ok", "text/plain");
  });
  server.Http().Get("/pkg/vorna_big.deb", [&](const httplib::Request&, httplib::Response& res) {
    requested = Now();
    res.set_content_provider(package.size(), "application/vnd.debian.binary-package",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               return sink.write(package.data() + offset,
                                                 std::min(kPiece, package.size() - offset));
                             });
  });
  server.Start();
  const std::string url = server.Origin() + "/pkg/vorna_big.deb";

  std::vector<double> client, curl, posts, reload;
  std::printf("run  client_ms  curl_ms  progress_posts  crash_to_reload_ms\n");
  for (int run = 1; run <= runs; ++run) {
    // The upgrade: request at the server to the installer started.
    mode = Mode::kUpgrade;
    ClientHarness upgrade;
    upgrade.WriteDeployment(server.Origin());
    const std::string installed =
        upgrade.RegisterHandler("application/vnd.debian.binary-package", "installer");
    requested = 0;
    upgrade.Start();
    if (!WaitFor([&] { return !vorna::test::ReadFileBytes(installed).empty(); }, 300)) {
      std::fprintf(stderr, "run %d: the installer was not started\n", run);
      return 1;
    }
    client.push_back(Ms(requested, Now()));
    upgrade.WaitForExit(30);
    posts.push_back(ProgressPosts(upgrade.SoftwareLog()));

    // curl on the same address, into a file as the client does.
    vorna::test::TempDir folder;
    requested = 0;
    const std::string command = "curl -s -o '" + folder / "vorna_big.deb" + "' '" + url + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "run %d: curl failed\n", run);
      return 1;
    }
    curl.push_back(Ms(requested, Now()));

    // The crash: kill on another page, until the start page's load has ended.
    mode = Mode::kCrash;
    logins = 0;
    otherLoaded = false;
    loaded = 0;
    ClientHarness crash;
    crash.WriteDeployment(server.Origin());
    crash.Start();
    if (!WaitFor([&] { return otherLoaded.load(); }, 60)) return 1;
    gint64 killed = Now();
    for (pid_t pid : vorna::test::ChildProcesses(crash.Pid(), "WebKitWebProces"))
      kill(pid, SIGKILL);
    if (!WaitFor([&] { return loaded.load() != 0; }, 60)) {
      std::fprintf(stderr, "run %d: the start page was not loaded again\n", run);
      return 1;
    }
    reload.push_back(Ms(killed, loaded));
    kill(crash.Pid(), SIGTERM);
    if (crash.WaitForExit(30) != 0) crash.Kill();

    std::printf("%3d  %9.0f  %7.0f  %14.0f  %18.0f\n", run, client.back(), curl.back(),
                posts.back(), reload.back());
  }
  std::printf("median %6.0f  %7.0f  %14.0f  %18.0f\n", Median(client), Median(curl), Median(posts),
              Median(reload));
  return 0;
}
