#include "net/network_library.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "config/deployment.h"
#include "net/channel_list.h"
#include "net/domain_check.h"
#include "net/hosts_pins.h"
#include "net/http_get.h"
#include "net/net_log.h"
#include "net/pinger.h"
#include "platform/main_window_address.h"
#include "platform/window_messages.h"

namespace vorna {

// The first page's load end, told from the main thread to the check thread.
struct CheckStart {
  std::mutex lock;
  std::condition_variable changed;
  bool firstPageLoaded = false;
};

NetworkLibrary& NetworkLibrary::Instance() {
  static NetworkLibrary library;
  return library;
}

NetworkLibrary::NetworkLibrary()
    : pins_(std::make_shared<HostsPins>()), start_(std::make_shared<CheckStart>()) {
  // Fire and forget: the thread shares the pins, so it never outlives them.
  // Opening libcurl and the check's own work would compete with the engine
  // starting for the first page, so they wait for it, though not for long:
  // a first page that cannot load may be what the check is there to mend.
  try {
    std::thread([pins = pins_, start = start_] {
      {
        std::unique_lock<std::mutex> hold(start->lock);
        start->changed.wait_for(hold, std::chrono::milliseconds(kCheckWaitForFirstPageMs),
                                [&] { return start->firstPageLoaded; });
      }
      if (!StartHttpLibrary()) {
        NetLog("初始化网络库失败");
        return;
      }
      try {
        RunChannelCheck(*pins);
      } catch (const std::exception& e) {
        NetLog(std::string("channel check ended: ") + e.what());
      }
    }).detach();
  } catch (const std::system_error& e) {
    NetLog(std::string("channel check not started: ") + e.what());
  }
}

NetworkLibrary::~NetworkLibrary() = default;

void NetworkLibrary::FirstPageLoaded() {
  std::lock_guard<std::mutex> hold(start_->lock);
  start_->firstPageLoaded = true;
  start_->changed.notify_all();
}

void NetworkLibrary::RestoreHosts() { pins_->Restore(); }

void RunChannelCheck(HostsPins& pins) {
  ChannelList list =
      DecodeChannelList(HttpGet(ChannelListUrl(LoadDeployment().channelHost)), NetLog);
  if (list.entries.empty()) return;
  // Without an echo socket no name can be checked: say so once, not per name.
  std::string reason;
  if (!EchoSocket::Open(reason)) {
    NetLog(std::string(kEchoSocketFailed) + "\n" + reason);
    return;
  }
  std::vector<HostPin> found = CheckDomains(list.entries, SystemDomainCheckServices());
  if (found.empty()) return;
  pins.Pin(found);
  // The page may have failed on the old addresses: load it again either way.
  PostWindowMessage(FindMainWindow(), kWmCommand, kCommandReloadStartPage, 0);
}

}  // namespace vorna
