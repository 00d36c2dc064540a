/*
 * Supplies the production ChannelPort, a hidden class whose three overrides forward to the
 * platform window-message functions. SendCopyData passes the payload vector on as a data pointer
 * and byte count, and MakeWindowChannelPort hands out a new instance on each call.
 */
#include "bridge/page/channel_port.h"

#include "platform/main_window_address.h"

namespace vorna {
namespace {

class WindowChannelPort : public ChannelPort {
 public:
  WindowHandle FindMainWindow() override { return vorna::FindMainWindow(); }
  bool Post(const WindowHandle& window, uint32_t message, uint64_t wParam,
            int64_t lParam) override {
    return PostWindowMessage(window, message, wParam, lParam);
  }
  std::optional<int64_t> SendCopyData(const WindowHandle& window, uint64_t wParam, uint64_t kind,
                                      const std::vector<uint8_t>& payload) override {
    return vorna::SendCopyData(window, wParam, kind, payload.data(), payload.size());
  }
};

}  // namespace

std::unique_ptr<ChannelPort> MakeWindowChannelPort() {
  return std::make_unique<WindowChannelPort>();
}

}  // namespace vorna
