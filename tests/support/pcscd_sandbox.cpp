/*
 * Runs pcscd as a forked child in its own mount and network namespaces, with its socket bound out
 * to a per-process temporary folder and only the vpcd driver visible, so tests reach it through
 * the PC/SC library. SocketPath makes the folder once and points PCSCLITE_CSOCK_NAME at it. Start
 * stops any earlier daemon, writes the reader configuration, forks and waits for the socket; Stop
 * ends the child and deletes the socket. RunInside and WaitForCard need a running daemon.
 */
#include "pcscd_sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "client_harness.h"
#include "lab/devices/cards/storage_card.h"
#include "net_sandbox.h"

namespace vorna::test {
namespace {

constexpr const char* kPcscd = "/usr/sbin/pcscd";
constexpr const char* kVirtualReaderDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr const char* kDrivers = "/usr/lib/pcsc/drivers";

// The package's own reader: two slots, on ports 35963 and 35964.
std::string VirtualReaderConfig(const std::string& driver) {
  return "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:0x8C7B\nLIBPATH " + driver +
         "\nCHANNELID 0x8C7B\n";
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

// Empty string when nothing is missing and the sandbox can run.
std::string PcscdSandbox::SkipReason() {
  if (geteuid() != 0) return "needs root for pcscd in namespaces of its own";
  if (!Exists(kPcscd)) return "needs pcscd (scripts/install-deps.sh)";
  if (!Exists(kVirtualReaderDriver)) return "needs vsmartcard-vpcd (scripts/install-deps.sh)";
  return {};
}

const std::string& PcscdSandbox::SocketPath() {
  static TempDir folder;
  // Runs once per process: setenv happens on the first call, before any PC/SC context is made from
  // this process.
  static const std::string path = [] {
    const std::string socket = folder / "pcscd.comm";
    setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
    return socket;
  }();
  return path;
}

bool PcscdSandbox::Start(bool virtualReaders) {
  Stop();
  // A forked test that exits through std::exit (a death test) takes the
  // static folder with it: made again if so.
  const std::string socketFolder = SocketPath().substr(0, SocketPath().rfind('/'));
  std::filesystem::create_directories(socketFolder);
  const std::string config = folder_ / "readers";
  const std::string driver = folder_ / "libifdvpcd.so";
  mkdir(config.c_str(), 0755);
  // An empty file is needed as the target of the driver's bind mount inside the child.
  WriteFileBytes(driver, "");
  // The configuration file decides whether pcscd loads the virtual reader; removing it leaves
  // pcscd with no configured reader.
  if (virtualReaders)
    WriteFileBytes(config + "/vpcd", VirtualReaderConfig(driver));
  else
    unlink((config + "/vpcd").c_str());
  const std::string output = folder_ / "pcscd-output.txt";
  // Flushing every stream before fork keeps buffered output from being written twice.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // A test that crashes takes its pcscd with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // O_APPEND keeps the output of every daemon started in this folder, which Output returns.
    const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    // The driver is bound beside the configuration before the drivers' folder
    // is hidden under an empty one.
    const char* step = nullptr;
    // pcscd's socket in /run/pcscd then shows up in the test's folder as SocketPath().
    if (!EnterPrivateNamespaces())
      step = "namespaces";
    else if (mkdir("/run/pcscd", 0755) != 0 ||
             mount(socketFolder.c_str(), "/run/pcscd", nullptr, MS_BIND, nullptr) != 0)
      step = "socket folder";
    else if (mount(kVirtualReaderDriver, driver.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             (Exists(kDrivers) && !MountTmpfs(kDrivers)))
      step = "drivers";
    if (step != nullptr) {
      std::fprintf(stderr, "pcscd sandbox: %s: %s\n", step, std::strerror(errno));
      // 126 marks a failed setup step, 127 a failed exec.
      _exit(126);
    }
    execl(kPcscd, "pcscd", "--foreground", "--config", config.c_str(), nullptr);
    _exit(127);
  }
  // Ends early when the child exits; the second Exists check tells a ready daemon from one that
  // died or never made its socket within 20 s.
  if (WaitFor([&] { return Exists(SocketPath()) || waitpid(pid_, nullptr, WNOHANG) == pid_; },
              20) &&
      Exists(SocketPath()))
    return true;
  Stop();
  return false;
}

void PcscdSandbox::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // waitpid returns the pid or -1, either of which ends the wait; after 10 s SIGKILL follows and
  // the child is reaped.
  if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, 10)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  // A daemon that could not clean up leaves its socket: the next one must not
  // look ready because of it.
  unlink(SocketPath().c_str());
}

int PcscdSandbox::RunInside(const std::string& command) const {
  if (pid_ <= 0) return -1;
  // Joins only the daemon's network namespace; the command sits in single quotes, so it must not
  // contain one.
  const std::string entered =
      "nsenter --net=/proc/" + std::to_string(pid_) + "/ns/net -- sh -c '" + command + "'";
  const int status = std::system(entered.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PcscdSandbox::WaitForCard(const std::string& reader, bool present) const {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
    return false;
  const bool seen = WaitFor(
      [&] {
        // SCARD_STATE_UNAWARE with a zero timeout returns the reader's current state at once;
        // WaitFor repeats the query for up to 20 s.
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        if (SCardGetStatusChange(context, 0, &state, 1) != SCARD_S_SUCCESS) return false;
        // Counts as holding a card only when one is present and its ATR is Classic 1K, so
        // present=false is also met by a card with another ATR.
        const bool holds = (state.dwEventState & SCARD_STATE_PRESENT) != 0 &&
                           lab::IsClassic1kAtr(state.rgbAtr, state.cbAtr);
        return holds == present;
      },
      20);
  SCardReleaseContext(context);
  return seen;
}

std::string PcscdSandbox::Output() const { return ReadFileBytes(folder_ / "pcscd-output.txt"); }

}  // namespace vorna::test
