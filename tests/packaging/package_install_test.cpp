// The package on this machine: installed with apt, the client started from
// /usr/bin by an ordinary user made for the test, then purged. Root only.
// The machine is left as it was, whatever fails: the package purged, the
// user and its home removed. A machine where the package is already
// installed is not touched.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "client_harness.h"
#include "package_paths.h"
#include "program_dir_test.h"
#include "test_server.h"
#include "udp_ports.h"

namespace vorna::test {
namespace {

struct Result {
  int status = -1;
  std::string output;
};

Result Shell(const std::string& command) {
  Result result;
  result.output = CommandOutput("(" + command + ") 2>&1; echo \"status=$?\"");
  const size_t at = result.output.rfind("status=");
  if (at != std::string::npos) {
    result.status = std::atoi(result.output.c_str() + at + 7);
    result.output.resize(at);
  }
  return result;
}

// Any state dpkg keeps of the package, configuration files left included.
bool Installed() {
  const std::string state =
      Shell("dpkg-query -W -f='${db:Status-Status}' vorna-client 2>/dev/null").output;
  return !state.empty() && state != "not-installed";
}

// pkaction against a system bus and polkitd of the test's own: the machine
// may run neither, and its own must not be disturbed.
class PrivatePolkit {
 public:
  PrivatePolkit() {
    // polkitd gives up root for its own user before it connects.
    chmod(dir_.Path().c_str(), 0755);
    const std::string socket = dir_ / "bus";
    WriteFileBytes(dir_ / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                   "<busconfig><type>system</type><listen>unix:path=" +
                       socket +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/></policy></busconfig>");
    address_ = "unix:path=" + socket;
    // The bus prints its address once it takes connections; polkitd must
    // not come before that.
    int ready[2];
    if (pipe(ready) != 0) return;
    bus_ = Spawn({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf"),
                  "--print-address=" + std::to_string(ready[1])});
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    const bool up = poll(&wait, 1, 10000) == 1;
    close(ready[0]);
    if (up) polkitd_ = Spawn({"/usr/lib/polkit-1/polkitd", "--no-debug"});
  }
  ~PrivatePolkit() {
    for (pid_t pid : {polkitd_, bus_})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
  }
  // What `pkaction --verbose` says of the action, once polkitd answers.
  std::string Describe(const std::string& action) {
    std::string text;
    WaitFor(
        [&] {
          text = Shell("DBUS_SYSTEM_BUS_ADDRESS=" + address_ + " pkaction --verbose --action-id " +
                       action)
                     .output;
          return text.find("implicit active") != std::string::npos;
        },
        15);
    return text + ReadFileBytes(dir_ / "polkit.log");
  }

 private:
  pid_t Spawn(std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
      int log = open((dir_ / "polkit.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  TempDir dir_;
  std::string address_;
  pid_t bus_ = -1, polkitd_ = -1;
};

class PackageInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(FileExists(VORNA_PACKAGE_FILE)) << "the PackageBuild test makes it";
    // One package test on this machine at a time, whichever checkout runs it.
    lock_ = open("/run/lock/vorna-client-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0) lock_ = open("/tmp/vorna-client-package-test.lock", O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    if (Installed() || FileExists(kInstalledProgramDir) || FileExists("/etc/vorna-client"))
      GTEST_SKIP() << "vorna-client is installed on this machine: it is left alone";
  }
  void TearDown() override {
    if (client_ > 0) {
      kill(client_, SIGKILL);
      waitpid(client_, nullptr, 0);
    }
    if (installed_) Shell("dpkg --purge vorna-client");
    if (!user_.empty()) Shell("userdel --remove " + user_);
    if (lock_ >= 0) close(lock_);
  }

  // An ordinary user with a home of its own, made for this test.
  void MakeUser() {
    user_ = "vorna-pkg-" + std::to_string(getpid());
    Result made = Shell("useradd --create-home --user-group --shell /bin/sh " + user_);
    ASSERT_EQ(made.status, 0) << made.output;
    passwd* entry = getpwnam(user_.c_str());
    ASSERT_NE(entry, nullptr);
    uid_ = entry->pw_uid, gid_ = entry->pw_gid, home_ = std::string(entry->pw_dir) + "/";
  }

  // /usr/bin/vorna-client as the user, in a plain desktop-like environment
  // (no XDG_STATE_HOME: the default folder is the one to find).
  void StartClientAsUser() {
    ASSERT_EQ(chown(runtime_.Path().c_str(), uid_, gid_), 0);
    chmod(runtime_.Path().c_str(), 0700);
    std::vector<std::string> env = {"HOME=" + home_.substr(0, home_.size() - 1),
                                    "USER=" + user_,
                                    "LOGNAME=" + user_,
                                    "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    std::string("DISPLAY=") + getenv("DISPLAY"),
                                    "XDG_RUNTIME_DIR=" + runtime_.Path(),
                                    "VORNA_MOBILE_PORT=" + std::to_string(FreeUdpPort())};
    const int output = open((output_ / "client.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    client_ = fork();
    if (client_ == 0) {
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0 ||
          chdir(home_.c_str()) != 0)
        _exit(126);
      std::vector<char*> cenv;
      for (std::string& e : env) cenv.push_back(e.data());
      cenv.push_back(nullptr);
      char* argv[] = {const_cast<char*>("vorna-client"), nullptr};
      execve("/usr/bin/vorna-client", argv, cenv.data());
      _exit(127);
    }
    close(output);
  }
  int WaitForClient() {
    int status = -1;
    if (!WaitFor([&] { return waitpid(client_, &status, WNOHANG) == client_; })) return -1;
    client_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int lock_ = -1;
  bool installed_ = false;
  std::string user_, home_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  pid_t client_ = -1;
  TempDir runtime_, output_;
};

TEST_F(PackageInstallTest, InstallsRunsAsADeskUserAndPurges) {
  installed_ = true;  // from here on, whatever happens, it is purged
  // As a shop's IT would: apt fetches whatever the package depends on.
  Result install = Shell(
      "apt-get install --yes --no-install-recommends -o DPkg::Lock::Timeout=300 '" VORNA_PACKAGE_FILE
      "' 2>&1");
  ASSERT_EQ(install.status, 0) << install.output;

  // What the package holds is where dpkg says it put it (its contents are
  // checked before: package_contents_test).
  const std::string listed = Shell("dpkg --listfiles vorna-client").output + "\n";
  for (const std::string& path : PackagedPaths())
    EXPECT_NE(listed.find(path + "\n"), std::string::npos) << path << " not in\n" << listed;
  const std::string conffiles = Shell("dpkg-query -W -f='${Conffiles}' vorna-client").output;
  for (const std::string& file : kConffiles)
    EXPECT_NE(conffiles.find(file + " "), std::string::npos) << conffiles;
  char resolved[PATH_MAX];
  ASSERT_NE(realpath("/usr/bin/vorna-client", resolved), nullptr);
  EXPECT_EQ(std::string(resolved), kInstalledProgramDir + "vorna-client");

  if (HaveCommand("pkaction") && HaveCommand("dbus-daemon") &&
      FileExists("/usr/lib/polkit-1/polkitd")) {
    PrivatePolkit polkit;
    const std::string action = polkit.Describe("example.vorna.client.root-helper");
    for (const char* line :
         {"implicit any:      no", "implicit inactive: no", "implicit active:   auth_admin_keep",
          "org.freedesktop.policykit.exec.path -> /usr/lib/vorna-client/vorna-root-helper"})
      EXPECT_NE(action.find(line), std::string::npos) << line << " not in\n" << action;
  } else {
    std::cout << "[   NOTE   ] no polkit here (pkaction, dbus-daemon, polkitd): the helper's "
                 "action is not checked\n";
  }

  // The shop's deployment.ini, read through the link beside the executable.
  TestServer server;
  std::atomic<int> loads{0};
  server.Http().Get("/master/login", [&loads](const httplib::Request&, httplib::Response& res) {
    ++loads;
    res.set_content("<html><body><script>console.log('installed client')</script></body></html>",
                    "text/html");
  });
  server.Start();
  WriteFileBytes(
      "/etc/vorna-client/deployment.ini",
      "[deployment]\nServiceOrigin=" + server.Origin() + "\nChannelHost=" + server.Origin() + "\n");

  MakeUser();
  StartClientAsUser();
  ASSERT_TRUE(WaitFor([] { return FindWindows().size() == 1; }))
      << ReadFileBytes(output_ / "client.txt");
  const XWindow window = FindWindows()[0];
  EXPECT_EQ(window.frameX, ScreenSize().first - 500);
  EXPECT_EQ(window.width, 480);
  EXPECT_TRUE(WaitFor([&loads] { return loads > 0; })) << "the shop's start page was not asked for";
  const std::string logs = home_ + ".local/state/vorna-client/log/";
  EXPECT_TRUE(WaitFor([&logs] {
    return ReadLogText(logs, "网页日志").find("installed client") != std::string::npos;
  }));
  RequestClose(window.id);
  EXPECT_EQ(WaitForClient(), 0) << ReadFileBytes(output_ / "client.txt");

  // The user's logs are the user's; nothing of it under /usr.
  struct stat info {};
  ASSERT_EQ(stat(logs.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, uid_);
  EXPECT_EQ(Shell("find /usr -xdev -user " + user_ + " -print -quit").output, "");
  EXPECT_FALSE(FileExists(kInstalledProgramDir + "log"));

  Result purge = Shell("dpkg --purge vorna-client");
  EXPECT_EQ(purge.status, 0) << purge.output;
  installed_ = Installed();
  EXPECT_FALSE(installed_);
  EXPECT_FALSE(FileExists(kInstalledProgramDir));
  EXPECT_FALSE(FileExists("/etc/vorna-client"));
  EXPECT_FALSE(FileExists("/usr/bin/vorna-client"));
}

}  // namespace
}  // namespace vorna::test
