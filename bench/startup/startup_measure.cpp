// Start-up of the real client against a bare WebKitGTK window (bare_window,
// built beside this program) showing the same local page, run after run in
// turns so both see the same load on the machine:
// - page asked: from starting the process to the server's receiving the
//   request for the page (start-up, engine processes, navigation);
// - load end: from starting the process to the page's load event (the page
//   reports it to the local server);
// - processor time of the browser process, its web processes and its network
//   process by then;
// - their resident memory, 1 s after the load.
// Prints each run, the medians and the ratios to the bare window. --also adds
// another build's program folder (an older checkout's build/bin) as a third
// subject in the same turns.
//
//   scripts/with-display.sh build/bench/startup_measure [runs] [--also PROGRAM_DIR]
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client_harness.h"
#include "measure.h"
#include "temp_dir.h"
#include "test_server.h"

namespace {

using vorna::test::ClientHarness;
using vorna::test::Median;
using vorna::test::TempDir;
using vorna::test::WaitFor;

struct Sample {
  double askedMs = 0;
  double loadMs = 0;
  double cpuMs = 0;  // of the browser, web and network processes by the load end
  double browserMb = 0, webMb = 0, networkMb = 0;
  double TreeMb() const { return browserMb + webMb + networkMb; }
};

std::string StatusField(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) {
      std::string value = line.substr(key.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  return "";
}

double ResidentMb(int pid) { return std::atol(StatusField(pid, "VmRSS").c_str()) / 1024.0; }

void MeasureMemory(int browserPid, Sample& sample) {
  sample.browserMb = ResidentMb(browserPid);
  for (pid_t pid : vorna::test::ChildProcesses(browserPid, "WebProces"))
    sample.webMb += ResidentMb(pid);
  for (pid_t pid : vorna::test::ChildProcesses(browserPid, "NetworkPr"))
    sample.networkMb += ResidentMb(pid);
}

// User and system time of every thread of a process so far.
double CpuMs(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = stat.rfind(')');  // the name may hold spaces
  if (at == std::string::npos) return 0;
  std::istringstream fields(stat.substr(at + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::atol(field.c_str());  // utime, stime
  return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

double TreeCpuMs(int browserPid) {
  double ms = CpuMs(browserPid);
  for (pid_t pid : vorna::test::ChildProcesses(browserPid, "")) ms += CpuMs(pid);
  return ms;
}

bool Gone(int pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self(path, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1);
}

// `prepare` readies a run outside the time measured (the client's program
// folder is copied), `start` starts it and returns its process id, `stop`
// ends it.
struct Subject {
  const char* name;
  std::function<void()> prepare;
  std::function<pid_t()> start;
  std::function<void()> stop;
};

// The bare window, with XDG folders of its own as fresh as the client's.
class BareWindow {
 public:
  BareWindow(std::string program, std::string url)
      : program_(std::move(program)), url_(std::move(url)) {}
  ~BareWindow() { Stop(); }

  void Prepare() { folders_ = std::make_unique<TempDir>(); }

  pid_t Start() {
    pid_ = fork();
    if (pid_ == 0) {
      // The same fresh folders the harness gives the client, the runtime
      // folder included: a new one has no session bus or settings cache, for
      // either.
      for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                               "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HOME"})
        setenv(name, folders_->Path().c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(program_.c_str(), program_.c_str(), url_.c_str(), nullptr);
      _exit(127);
    }
    return pid_;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    folders_.reset();
  }

 private:
  std::string program_;
  std::string url_;
  std::unique_ptr<TempDir> folders_;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string otherClient;  // another build's program directory, measured in the same turns
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--also" && i + 1 < argc)
      otherClient = argv[++i];
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  std::atomic<gint64> loadEnd{0}, pageAsked{0};
  vorna::test::TestServer server;
  server.Http().Get("/master/login", [&](const httplib::Request&, httplib::Response& res) {
    gint64 none = 0;
    pageAsked.compare_exchange_strong(none, g_get_monotonic_time());
    res.set_content(
        "<html><head><title>login</title></head><body><h1>登录</h1><p>simple page</p>"
        "<script>addEventListener('load', () => fetch('/loaded'));</script></body></html>",
        "text/html");
  });
  server.Http().Get("/loaded", [&](const httplib::Request&, httplib::Response& res) {
    loadEnd = g_get_monotonic_time();
    res.set_content("ok", "text/plain");
  });
  server.Start();

  std::unique_ptr<ClientHarness> client;
  auto clientSubject = [&](const char* name, std::string programDir) {
    return Subject{name,
                   [&client, &server, programDir] {
                     // Fresh program, profile and XDG folders each run.
                     client = std::make_unique<ClientHarness>(programDir);
                     client->WriteDeployment(server.Origin());
                   },
                   [&client] { return client->Start(); },
                   [&client] {
                     kill(client->Pid(), SIGTERM);  // closes the windows the normal way
                     if (client->WaitForExit(30) != 0) client->Kill();
                     client.reset();
                   }};
  };
  BareWindow bare(ProgramFolder() + "bare_window", server.Origin() + "/master/login");
  std::vector<Subject> subjects = {
      {"bare", [&] { bare.Prepare(); }, [&] { return bare.Start(); }, [&] { bare.Stop(); }},
      clientSubject("client", ""),
  };
  if (!otherClient.empty()) subjects.push_back(clientSubject("other", otherClient));

  std::vector<std::vector<Sample>> samples(subjects.size());
  std::printf(
      "run  subject  asked_ms  load_end_ms  cpu_ms  browser_mb  web_mb  network_mb  tree_mb\n");
  for (int run = 1; run <= runs; ++run) {
    // Each run starts with another subject, so none always starts on a
    // machine another has just left busy.
    for (size_t turn = 0; turn < subjects.size(); ++turn) {
      const size_t which = (static_cast<size_t>(run) + turn) % subjects.size();
      const Subject& subject = subjects[which];
      subject.prepare();
      loadEnd = 0;
      pageAsked = 0;
      const gint64 start = g_get_monotonic_time();
      const pid_t pid = subject.start();
      if (!WaitFor([&] { return loadEnd.load() != 0; }, 60)) {
        std::fprintf(stderr, "run %d: the %s's page did not finish loading\n", run, subject.name);
        subject.stop();
        return 1;
      }
      Sample sample;
      sample.askedMs = (pageAsked - start) / 1000.0;
      sample.loadMs = (loadEnd - start) / 1000.0;
      sample.cpuMs = TreeCpuMs(pid);
      g_usleep(1000 * 1000);  // let the processes settle after the load
      MeasureMemory(pid, sample);
      // The next run starts once this one's engine processes are gone too.
      const std::vector<pid_t> engine = vorna::test::ChildProcesses(pid, "");
      subject.stop();
      WaitFor([&] { return std::all_of(engine.begin(), engine.end(), Gone); }, 10);
      g_usleep(500 * 1000);
      samples[which].push_back(sample);
      std::printf("%3d  %-7s  %8.0f  %11.0f  %6.0f  %10.1f  %6.1f  %10.1f  %7.1f\n", run,
                  subject.name, sample.askedMs, sample.loadMs, sample.cpuMs, sample.browserMb, sample.webMb, sample.networkMb,
                  sample.TreeMb());
      std::fflush(stdout);
    }
  }

  std::vector<Sample> medians(subjects.size());
  for (size_t which = 0; which < subjects.size(); ++which) {
    auto median = [&](double Sample::*field) {
      std::vector<double> values;
      for (const Sample& s : samples[which]) values.push_back(s.*field);
      return Median(values);
    };
    Sample& m = medians[which];
    m = {median(&Sample::askedMs), median(&Sample::loadMs), median(&Sample::cpuMs), median(&Sample::browserMb),
         median(&Sample::webMb), median(&Sample::networkMb)};
    std::vector<double> trees;
    for (const Sample& s : samples[which]) trees.push_back(s.TreeMb());
    std::printf("median %-7s %6.0f  %11.0f  %6.0f  %10.1f  %6.1f  %10.1f  %7.1f\n",
                subjects[which].name, m.askedMs, m.loadMs, m.cpuMs, m.browserMb, m.webMb, m.networkMb, Median(trees));
  }
  for (size_t which = 1; which < subjects.size(); ++which) {
    std::vector<double> trees[2];
    for (size_t k : {size_t{0}, which})
      for (const Sample& s : samples[k]) trees[k ? 1 : 0].push_back(s.TreeMb());
    std::printf("%s / bare window: page asked %.2f, load end %.2f, tree memory %.2f\n",
                subjects[which].name, medians[which].askedMs / medians[0].askedMs,
                medians[which].loadMs / medians[0].loadMs, Median(trees[1]) / Median(trees[0]));
  }
  return 0;
}
