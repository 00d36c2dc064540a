#include "net/network_library.h"

#include <exception>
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

NetworkLibrary& NetworkLibrary::Instance() {
  static NetworkLibrary library;
  return library;
}

NetworkLibrary::NetworkLibrary() : pins_(std::make_shared<HostsPins>()) {
  if (!StartHttpLibrary()) {
    NetLog("初始化网络库失败");
    return;
  }
  // Fire and forget: the thread shares the pins, so it never outlives them.
  try {
    std::thread([pins = pins_] {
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
