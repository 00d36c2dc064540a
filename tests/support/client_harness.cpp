/*
 * Runs vorna-client from a private copy of the program directory, with the XDG folders, HOME, the
 * device-lab folder and the mobile UDP port all pointing under the harness's root folder, and
 * tracks the child's pid and exit status. Configuration calls (WriteDeployment, RegisterHandler,
 * MapHostsToLoopback, MakeProgramDirReadOnly, and the extra environment) only change files or
 * members, and Start reads that state when it forks, so they must come before Start. Running,
 * WaitForExit and Kill reap the child and share pid_ and status_. The destructor kills a live
 * client and prints its output and logs when the test failed. Free functions add X11 queries on
 * windows, /proc lookups of child processes and listening sockets, and an openbox process for
 * tests that need a window manager.
 */
#include "client_harness.h"

#include "program_dir_test.h"
#include "udp_ports.h"

// Before Xlib, whose macros (None, Bool, Status) clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#ifndef VORNA_PROGRAM_DIR
#error "VORNA_PROGRAM_DIR must name the build's program directory"
#endif

namespace vorna::test {

// The condition is polled every 50 ms against the monotonic clock and checked once more after the
// deadline, so a condition that turns true at the last moment still counts and a zero timeout
// still makes one check.
bool WaitFor(const std::function<bool()>& condition, double seconds) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (g_get_monotonic_time() < deadline) {
    if (condition()) return true;
    g_usleep(50 * 1000);
  }
  return condition();
}

// programDir_ ends in a slash, so later concatenations such as programDir_ + "log" form paths
// inside the copy. An empty argument copies the build's program directory.
ClientHarness::ClientHarness(const std::string& programDir) {
  programDir_ = root_ / "program/";
  namespace fs = std::filesystem;
  fs::copy(programDir.empty() ? VORNA_PROGRAM_DIR : programDir, programDir_,
           fs::copy_options::recursive);
  // Start like a fresh installation: no state left in build/bin by other runs.
  fs::remove_all(programDir_ + "log");
  fs::create_directories(programDir_ + "log");
  for (const char* state : {"vadid.ini", "deployment.ini"}) fs::remove(programDir_ + state);
  for (const char* sub : {"data", "config", "cache", "state", "lab", "home", "runtime"})
    fs::create_directories(root_ / sub);
  // The XDG base directory spec expects the runtime directory to be accessible only by its owner,
  // so it is set to 0700.
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  mobilePort_ = FreeUdpPort();
}

// A client that is still alive when the harness is destroyed is killed before the folder
// permissions are restored.
ClientHarness::~ClientHarness() {
  bool stillRunning = Running();
  Kill();
  // Without root the folder was made unwritable; its removal needs it back.
  if (readOnly_ && geteuid() != 0)
    std::filesystem::permissions(programDir_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  // The destructor calls Running before Kill because Kill reaps the child without recording why it
  // ended, so stillRunning and status_ must be read first. The dump happens only inside a test
  // that has already failed; outside any test, current_test_info is null and nothing is printed.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test || !test->result()->Failed()) return;
  // What the client said, to tell a crash or a refusal from a slow start.
  std::string state = stillRunning ? "running" : "ended, status " + std::to_string(status_);
  std::fprintf(stderr, "--- client (%s at the end of the test): output ---\n%s", state.c_str(),
               Output().c_str());
  std::fprintf(stderr, "--- log/errorLog.txt ---\n%s",
               ReadFileBytes(LogDir() + "errorLog.txt").c_str());
  std::fprintf(stderr, "--- software log ---\n%s\n---\n", SoftwareLog().c_str());
}

std::string ClientHarness::Output() const { return ReadFileBytes(root_ / "client-output.txt"); }

std::string ClientHarness::SoftwareLog() const { return ReadLogText(LogDir(), "软件日志"); }

// In read-only mode the client cannot write beside itself, so its logs are looked for under the
// state home instead of the program folder.
std::string ClientHarness::LogDir() const {
  return readOnly_ ? StateHome() + "vorna-client/log/" : programDir_ + "log/";
}

// Removing the write bit stops only a non-root client. As root, Start instead bind-mounts the
// folder read-only, so this must be called before Start.
void ClientHarness::MakeProgramDirReadOnly() {
  readOnly_ = true;
  if (geteuid() != 0)
    std::filesystem::permissions(programDir_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
}

// Writes a shell script that appends each argument it gets, one per line, to the returned record
// file. It also writes a desktop entry that runs the script and appends a default for mimeType to
// config/mimeapps.list, so a test can read back what the client asked to open. Scheme handlers
// receive a URL (%u), other types a file path (%f).
std::string ClientHarness::RegisterHandler(const std::string& mimeType, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string record = root_ / ("handler-" + name + ".txt");
  const std::string program = root_ / ("handler-" + name + ".sh");
  WriteFileBytes(
      program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::string applications = root_ / "data/applications/";
  fs::create_directories(applications);
  const std::string desktopFile = "vorna-test-" + name + ".desktop";
  const bool isScheme = mimeType.rfind("x-scheme-handler/", 0) == 0;
  WriteFileBytes(applications + desktopFile, "[Desktop Entry]\nType=Application\nName=" + name +
                                                 "\nExec=" + program + (isScheme ? " %u" : " %f") +
                                                 "\nMimeType=" + mimeType + ";\nNoDisplay=true\n");
  const std::string list = root_ / "config/mimeapps.list";
  std::string defaults = ReadFileBytes(list);
  // A missing or empty list gets the section header first, and later registrations append below
  // it.
  if (defaults.empty()) defaults = "[Default Applications]\n";
  WriteFileBytes(list, defaults + mimeType + "=" + desktopFile + "\n");
  return record;
}

// All three keys use the same origin, and VendorSite adds /vendor, so an origin O gives
// VendorSite=O/vendor.
void ClientHarness::WriteDeployment(const std::string& serviceOrigin) {
  WriteFileBytes(programDir_ + "deployment.ini",
                 "[deployment]\nServiceOrigin=" + serviceOrigin + "\nVendorSite=" + serviceOrigin +
                     "/vendor\nChannelHost=" + serviceOrigin + "\n");
}

// Only root can bind-mount over /etc/hosts, so this returns false otherwise and writes nothing.
// The copy keeps the current hosts and adds one line that maps every given name to 127.0.0.1.
// Start mounts it for the client only.
bool ClientHarness::MapHostsToLoopback(const std::vector<std::string>& names) {
  if (geteuid() != 0) return false;
  std::string hosts = ReadFileBytes("/etc/hosts") + "\n127.0.0.1";
  for (const std::string& name : names) hosts += " " + name;
  hostsFile_ = root_ / "hosts";
  WriteFileBytes(hostsFile_, hosts + "\n");
  return true;
}

// Each set call first erases every entry with that name, so the result holds each name once. In
// extraEnv_, an entry like "NAME=VALUE" sets the variable, while a bare "NAME" removes it from the
// environment entirely.
std::vector<std::string> ClientHarness::Environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  auto set = [&env](const std::string& name, const std::string& value) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    env.push_back(name + "=" + value);
  };
  set("XDG_DATA_HOME", root_ / "data");
  set("XDG_CONFIG_HOME", root_ / "config");
  set("XDG_CACHE_HOME", root_ / "cache");
  set("XDG_STATE_HOME", root_ / "state");
  set("XDG_RUNTIME_DIR", root_ / "runtime");
  set("HOME", root_ / "home");
  set("VORNA_DEVICE_LAB", root_ / "lab");
  set("VORNA_MOBILE_PORT", std::to_string(mobilePort_));
  for (const auto& e : extraEnv_) {
    const size_t equals = e.find('=');
    if (equals == std::string::npos)
      std::erase_if(env, [&](const std::string& entry) { return entry.rfind(e + "=", 0) == 0; });
    else
      set(e.substr(0, equals), e.substr(equals + 1));
  }
  return env;
}

pid_t ClientHarness::Start(const std::vector<std::string>& args) {
  std::vector<std::string> env = Environment();
  std::vector<std::string> argv = {programDir_ + "vorna-client"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The status is reset so that one from an earlier run is not reported for this one.
  status_ = -1;
  // The client's own output goes to a file, shown when a test fails.
  int output =
      open((root_ / "client-output.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = fork();
  // In the child, exit status 126 marks a failed namespace or mount step and 127 a failed exec.
  // Both become visible through Running as status_.
  if (pid_ == 0) {
    if (output >= 0) {
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
    }
    const bool readOnlyMount = readOnly_ && geteuid() == 0;
    // A private mount namespace, with / made recursively private, keeps the bind mounts below
    // inside the child instead of letting them propagate to the rest of the system.
    if ((!hostsFile_.empty() || readOnlyMount) &&
        (unshare(CLONE_NEWNS) != 0 ||
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      _exit(126);
    if (!hostsFile_.empty() &&
        mount(hostsFile_.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      _exit(126);
    // The read-only flag can only be applied by remounting an existing bind, so the folder is
    // first bound onto itself and then remounted read-only.
    if (readOnlyMount &&
        (mount(programDir_.c_str(), programDir_.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
         mount(nullptr, programDir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
             0))
      _exit(126);
    // The argument and environment strings were built before fork; only the pointer arrays,
    // null-terminated as execve requires, are built in the child.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  if (output >= 0) close(output);
  return pid_;
}

// WNOHANG makes this a non-blocking check. A reaped child records its exit code, or 128 plus the
// signal number, so a SIGKILL gives 137. A waitpid error also returns false, but leaves pid_ and
// status_ unchanged.
bool ClientHarness::Running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  return r == 0;
}

// Returns -1 on timeout. A client that was never started or is already reaped returns status_ at
// once.
int ClientHarness::WaitForExit(double seconds) {
  if (!WaitFor([this] { return !Running(); }, seconds)) return -1;
  return status_;
}

// Kill waits for the child after SIGKILL so no zombie remains, but status_ is left as it was.
void ClientHarness::Kill() {
  if (!Running()) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

namespace {

// As the unique_ptr deleter, this lets each helper open its own connection and close it on every
// return path.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Windows of the client come and go while we look at them (a loading dialog
// closes, a window manager reparents); a vanished window must not end the
// test through Xlib's default error handler.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The handler is installed process-wide before every connection. A null name makes Xlib use the
// DISPLAY variable.
Display* OpenDisplay() {
  XSetErrorHandler(IgnoreXError);
  return XOpenDisplay(nullptr);
}

// Reads up to 4096 32-bit units of the property as UTF8_STRING. It gives an empty string when the
// property is absent or the call fails.
std::string Utf8Property(Display* d, Window w, const char* name) {
  Atom property = XInternAtom(d, name, False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    value.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return value;
}

// Walks depth first from the root. The first viewable window whose class matches is recorded and
// its subtree is not searched. topLevel is the root's direct child above the window (the frame
// when a window manager reparents), and its geometry fills the frame fields.
void Collect(Display* d, Window w, const std::string& wmClass, Window topLevel, int depth,
             std::vector<XWindow>& out) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    bool match = hint.res_class && wmClass == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) {
      XWindow found;
      found.id = w;
      found.wmClass = wmClass;
      found.title = Utf8Property(d, w, "_NET_WM_NAME");
      Window child;
      XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &found.x, &found.y, &child);
      found.width = attributes.width;
      found.height = attributes.height;
      XWindowAttributes outer;
      XGetWindowAttributes(d, topLevel, &outer);
      found.frameX = outer.x;
      found.frameY = outer.y;
      // Frame size counts the border on both sides, so width 800 with border 1 gives 802.
      found.frameWidth = outer.width + 2 * outer.border_width;
      found.frameHeight = outer.height + 2 * outer.border_width;
      out.push_back(found);
      return;
    }
  }
  // Windows down to depth 3 below the root are examined, but their children are not listed.
  if (depth >= 3) return;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i)
    Collect(d, children[i], wmClass, depth == 0 ? children[i] : topLevel, depth + 1, out);
  if (children) XFree(children);
}

}  // namespace

// Returns an empty list when no display can be opened.
std::vector<XWindow> FindWindows(const std::string& wmClass) {
  std::vector<XWindow> windows;
  DisplayHandle d(OpenDisplay());
  if (!d) return windows;
  Window root = DefaultRootWindow(d.get());
  Collect(d.get(), root, wmClass, root, 0, windows);
  return windows;
}

std::pair<int, int> ScreenSize() {
  DisplayHandle d(OpenDisplay());
  if (!d) return {0, 0};
  int screen = DefaultScreen(d.get());
  return {DisplayWidth(d.get(), screen), DisplayHeight(d.get(), screen)};
}

// Sends the same WM_DELETE_WINDOW protocol message a window manager sends for a close button,
// straight to the window. The flush pushes it out before the connection closes.
void RequestClose(unsigned long window) {
  DisplayHandle d(OpenDisplay());
  if (!d) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), window, False, NoEventMask, &event);
  XFlush(d.get());
}

// True if the wanted atom, such as a fullscreen state name, is among the first 64 atoms of
// _NET_WM_STATE.
bool HasWindowState(unsigned long window, const std::string& state) {
  DisplayHandle d(OpenDisplay());
  if (!d) return false;
  Atom wanted = XInternAtom(d.get(), state.c_str(), False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d.get(), window, XInternAtom(d.get(), "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

// Returns 0 when there is no transient-for hint or no display.
unsigned long TransientFor(unsigned long window) {
  DisplayHandle d(OpenDisplay());
  if (!d) return 0;
  Window owner = 0;
  if (!XGetTransientForHint(d.get(), window, &owner)) owner = 0;
  return owner;
}

// Counts the viewable direct children of the root. Under a reparenting window manager these are
// frames rather than client windows.
int MappedTopLevelWindows() {
  DisplayHandle d(OpenDisplay());
  if (!d) return 0;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &count)) return 0;
  int mapped = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d.get(), children[i], &attributes) &&
        attributes.map_state == IsViewable)
      ++mapped;
  }
  if (children) XFree(children);
  return mapped;
}

// The name is passed to the shell unquoted; the result is true only when command -v finds it.
bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Scans the numeric /proc entries. comm runs from the first '(' to the last ')', because the name
// itself may contain parentheses or blanks. The kernel keeps at most 15 characters of comm, so
// namePart must fall within them. A process that vanishes mid-scan gives an empty stat and is
// skipped.
std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& namePart) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks.
    std::string stat = ReadFileBytes(entry.path().string() + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && comm.find(namePart) != std::string::npos)
      found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Looks in the IPv4 TCP table for a listening socket on the loopback address with the port written
// as four hex digits, so port 8080 becomes "0100007F:1F90". It then checks whether any of pid's
// descriptors links to that socket's inode.
bool ListensOn(pid_t pid, int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::string inode;
  std::istringstream table(ReadFileBytes("/proc/net/tcp"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, node;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> node;
    // The header line never matches. If several lines match, the last one's inode is used.
    if (address == local && state == "0A") inode = node;
  }
  if (inode.empty()) return false;
  const std::string wanted = "socket:[" + inode + "]";
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code ignored;
    // An unreadable link gives an empty path, which simply fails to match.
    if (std::filesystem::read_symlink(entry.path(), ignored).string() == wanted) return true;
  }
  return false;
}

// Binding to port 0 makes the kernel pick a free loopback port. Closing without listening leaves
// connections there refused. The result is 0 if socket, bind or getsockname fails.
int RefusingPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);  // bound but never listening: now nobody answers there
  return port;
}

namespace {

bool HasSupportingWm() {
  DisplayHandle d(OpenDisplay());
  if (!d) return false;
  // only_if_exists is True, so no atom is created. Without one, no window manager has announced
  // itself.
  Atom check = XInternAtom(d.get(), "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != None) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    found = XGetWindowProperty(d.get(), DefaultRootWindow(d.get()), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            count == 1;
    if (data) XFree(data);
  }
  return found;
}

}  // namespace

// The child exits 127 if openbox cannot be executed. running_ becomes true only once the root
// window carries the window manager's check property within 10 seconds.
WindowManagerProcess::WindowManagerProcess() {
  pid_ = fork();
  if (pid_ == 0) {
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  running_ = WaitFor([] { return HasSupportingWm(); }, 10);
}

// The destructor blocks until openbox has exited after SIGTERM.
WindowManagerProcess::~WindowManagerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace vorna::test
