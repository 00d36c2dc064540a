#pragma once
// Runs the real client from a temporary program directory (a copy of the
// build's bin/ folder) with its own deployment.ini, XDG folders and device lab,
// and finds its windows on the virtual display.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace vorna::test {

// Polls `condition` until it holds or `seconds` pass.
bool WaitFor(const std::function<bool()>& condition, double seconds = 30);

class ClientHarness {
 public:
  // `programDir`: the program directory to copy, the build's by default.
  explicit ClientHarness(const std::string& programDir = "");
  ~ClientHarness();
  ClientHarness(const ClientHarness&) = delete;
  ClientHarness& operator=(const ClientHarness&) = delete;

  const std::string& ProgramDir() const { return programDir_; }  // ends in '/'
  std::string DataHome() const { return root_ / "data/"; }
  std::string StateHome() const { return root_ / "state/"; }  // $XDG_STATE_HOME
  std::string Home() const { return root_ / "home/"; }
  std::string DeviceLab() const { return root_ / "lab/"; }
  // The client listens for mobile calls here ($VORNA_MOBILE_PORT), never on
  // the shop's port, which other clients on this machine may use.
  uint16_t MobilePort() const { return mobilePort_; }
  void WriteDeployment(const std::string& serviceOrigin);

  // Extra environment entries ("NAME=value") for the next Start; "NAME"
  // alone leaves that variable out.
  void SetEnv(const std::string& entry) { extraEnv_.push_back(entry); }
  // The client's whole environment ("NAME=value"), as Start gives it.
  std::vector<std::string> Environment() const;
  // The client sees its program directory read-only, as installed: a
  // read-only bind mount in its own mount namespace as root, no write
  // permission otherwise.
  void MakeProgramDirReadOnly();
  // Where the client's logs go: log/ beside it, or in the state folder when
  // the program directory is read-only.
  std::string LogDir() const;
  // The client (and its engine processes) resolve these names to 127.0.0.1:
  // it starts in a mount namespace of its own whose /etc/hosts says so.
  // Needs root; false (and nothing changes) otherwise.
  bool MapHostsToLoopback(const std::vector<std::string>& names);
  pid_t Start(const std::vector<std::string>& args = {});
  // Exit status of the last started client, or -1 when it did not end in time.
  int WaitForExit(double seconds = 30);
  bool Running();
  void Kill();
  pid_t Pid() const { return pid_; }
  // What the client wrote to its standard output and error so far.
  std::string Output() const;
  // The client's software log so far, as UTF-8.
  std::string SoftwareLog() const;

  // Makes a program in the client's XDG folders the desktop's default for
  // `mimeType` ("x-scheme-handler/..." for a scheme). It writes each argument
  // it gets as a line of the returned file.
  std::string RegisterHandler(const std::string& mimeType, const std::string& name);

 private:
  TempDir root_;
  std::string programDir_;
  uint16_t mobilePort_ = 0;
  std::vector<std::string> extraEnv_;
  std::string hostsFile_;  // bound over /etc/hosts for the client when set
  bool readOnly_ = false;
  pid_t pid_ = -1;
  int status_ = -1;
};

struct XWindow {
  unsigned long id = 0;
  std::string wmClass;
  std::string title;
  int x = 0, y = 0;  // client area's top-left on the screen
  int width = 0, height = 0;
  int frameX = 0, frameY = 0;  // outer rectangle (the frame when a window manager adds one)
  int frameWidth = 0, frameHeight = 0;
};

// Mapped top-level windows whose WM_CLASS class is `wmClass`.
std::vector<XWindow> FindWindows(const std::string& wmClass = "TILLSHELL");
// Width and height of the default screen.
std::pair<int, int> ScreenSize();
// Asks a window to close as a window manager would (WM_DELETE_WINDOW).
void RequestClose(unsigned long window);
// True when the window has _NET_WM_STATE `state` ("_NET_WM_STATE_FULLSCREEN", ...).
bool HasWindowState(unsigned long window, const std::string& state);
// The window a dialog is transient for, or 0.
unsigned long TransientFor(unsigned long window);
// Mapped windows directly on the root (menus and tooltips included).
int MappedTopLevelWindows();

// Runs xdotool with `arguments`; false when it failed or is missing.
bool Xdotool(const std::string& arguments);
bool HaveCommand(const std::string& name);

// Processes whose parent is `parent` and whose name contains `namePart`.
std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& namePart);
// True when process `pid` holds the socket listening on 127.0.0.1:`port`.
bool ListensOn(pid_t pid, int port);
// A loopback port nobody listens on: connections to it are refused.
int RefusingPort();

// A window manager (openbox) on the virtual display, for focus, maximize and
// frames; stopped with the object.
class WindowManagerProcess {
 public:
  WindowManagerProcess();
  ~WindowManagerProcess();
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;
  bool Running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace vorna::test
