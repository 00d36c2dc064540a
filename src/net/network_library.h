#pragma once
// The browser process's network start: libcurl for the client's own requests
// and receipt images, and the one check of the channel list's host names,
// which pins the names that do not answer in the hosts file and has the main
// window load the start page again.
#include <memory>

namespace vorna {

class HostsPins;
struct CheckStart;

// How long the check waits for the first page at most.
inline constexpr int kCheckWaitForFirstPageMs = 1000;

class NetworkLibrary {
 public:
  // The first call starts the check thread. Once the first page has loaded
  // (FirstPageLoaded), or kCheckWaitForFirstPageMs after the start at the
  // latest, it starts libcurl and, when that worked, the check; a failure
  // is logged ("初始化网络库失败") and no check runs.
  static NetworkLibrary& Instance();
  ~NetworkLibrary();
  NetworkLibrary(const NetworkLibrary&) = delete;
  NetworkLibrary& operator=(const NetworkLibrary&) = delete;

  // The first page is loaded: the check need not leave it the machine any
  // longer. Later calls change nothing.
  void FirstPageLoaded();

  // At exit: takes this run's pins out of the hosts file again.
  void RestoreHosts();

 private:
  NetworkLibrary();
  std::shared_ptr<HostsPins> pins_;
  std::shared_ptr<CheckStart> start_;
};

// The check itself, on the calling thread: fetch and decode the list, check
// every name, pin through `pins`, post the reload.
void RunChannelCheck(HostsPins& pins);

}  // namespace vorna
