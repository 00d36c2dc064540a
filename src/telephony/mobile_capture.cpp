#include "telephony/mobile_capture.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

#include "config/text_encoding.h"
#include "platform/message_box.h"
#include "platform/port_owners.h"
#include "platform/unique_fd.h"
#include "platform/window_messages.h"
#include "telephony/call_numbers.h"

namespace vorna {
namespace {

constexpr const char* kStartFailed = "手机来电捕捉启动失败，请重启软件";
constexpr auto kRetryAfterError = std::chrono::milliseconds(100);

int OpenUdpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

}  // namespace

MobileCapture::MobileCapture(Options options, TelephonyLinks links, CallerRing& ring)
    : options_(std::move(options)),
      links_(std::move(links)),
      ring_(ring),
      wake_(eventfd(0, EFD_CLOEXEC)) {}

MobileCapture::~MobileCapture() {
  stopping_ = true;
  if (wake_.Get() >= 0) {
    uint64_t one = 1;
    static_cast<void>(write(wake_.Get(), &one, sizeof(one)));
  }
  if (thread_.joinable()) thread_.join();
}

void MobileCapture::Start() {
  enabled_ = true;
  if (running_.exchange(true)) return;
  try {
    if (thread_.joinable()) thread_.join();  // an earlier thread that gave up: already ending
    thread_ = std::thread([this] { Receive(); });
  } catch (const std::system_error&) {
    // running stays set: the page's later starts do not try again.
    links_.showMessage(kStartFailed, kMessageBoxCaption);
    links_.log(u"接收手机来电线程启动失败");
  }
}

void MobileCapture::Receive() {
  UniqueFd socket(options_.openSocket ? options_.openSocket() : OpenUdpSocket());
  if (socket.Get() < 0) {
    links_.showMessage("创建UDP套接字失败", "");
    running_ = false;  // a later start tries again
    return;
  }
  // An int, not a byte: Linux refuses option values shorter than an int.
  const int one = 1;
  setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(options_.port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof(any)) == 0) {
    ReceiveLoop(socket.Get());
    return;
  }
  // The message goes to the main loop; this thread does not wait for OK, so
  // a later start may try again while the message is still on the screen.
  std::vector<std::string> owners = UdpPortOwnerNames(options_.port);
  if (owners.empty())
    links_.showMessage(kStartFailed, kMessageBoxCaption);
  else
    links_.showMessage("请关闭以下应用后，再次启动手机捕捉功能\n\n" + OwnerListText(owners),
                       kMessageBoxCaption);
  running_ = false;
}

void MobileCapture::ReceiveLoop(int socket) {
  bool errorLogged = false;
  while (!stopping_) {
    const int wake = wake_.Get();
    pollfd ready[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    // Without a wake descriptor the stop flag is looked at every 200 ms.
    const int polled = poll(ready, wake >= 0 ? 2 : 1, wake >= 0 ? -1 : 200);
    if (stopping_) break;
    if (polled <= 0) continue;
    uint8_t buffer[kDatagramBytes] = {};
    const ssize_t received = recvfrom(socket, buffer, sizeof(buffer), 0, nullptr, nullptr);
    if (received < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (!errorLogged) links_.log(u"recvfrom failed: " + Utf8ToUtf16(std::strerror(errno)));
      errorLogged = true;
      std::this_thread::sleep_for(kRetryAfterError);
      continue;
    }
    // Anything that is not a call changes nothing.
    std::optional<std::string> number = NumberFromDatagram(buffer, static_cast<size_t>(received));
    if (!number) continue;
    const size_t slot = ring_.Store(*number);
    if (enabled_) links_.post(kUmPhoneCall, slot, 0);
  }
}

}  // namespace vorna
