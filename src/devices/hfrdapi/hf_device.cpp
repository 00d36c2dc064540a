/*
 * Finds, opens and keeps one reader of the vendor and product ids. open() probes each attached
 * reader's model, reopens the first match, sets the protocol and switches the RF field on, pausing
 * after each. ensureOpen() reopens when the reader reports it is gone or its status fails. close()
 * sets the handle back to -1, also at destruction.
 */
#include "devices/hfrdapi/hf_device.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace vorna::hfrdapi {
namespace {

// The reader needs a moment after the protocol and after the field change.
constexpr auto kSettle = std::chrono::milliseconds(5);

}  // namespace

HfDevice::HfDevice(std::string model, uint8_t protocol)
    : model_(std::move(model)), protocol_(protocol) {}

HfDevice::~HfDevice() { close(); }

void HfDevice::close() {
  if (handle_ == -1) return;
  // The handle is set to -1 whatever the close call returns.
  ordinals_.call<kCloseDevice>(&handle_);
  handle_ = -1;
}

bool HfDevice::probe(int32_t index) {
  // Opened only to read the model and closed again either way; open() opens the match anew.
  if (ordinals_.call<kOpenDevice>(&handle_, index, kVendorId, kProductId) != 0) {
    handle_ = -1;
    return false;
  }
  uint8_t model[16] = {};
  uint8_t length = 0;
  const bool read = ordinals_.call<kModel>(handle_, model, &length) == 0;
  close();
  // Only the first model_.size() bytes are compared, so "750A" also matches a longer model text
  // that starts with it; the reported length is not used.
  return read && model_.size() <= sizeof model &&
         std::memcmp(model, model_.data(), model_.size()) == 0;
}

bool HfDevice::open() {
  if (!ordinals_.bound()) return false;
  int32_t count = 0;
  if (ordinals_.call<kDeviceCount>(kVendorId, kProductId, &count) != 0 || count <= 0) return false;
  int32_t index = 0;
  while (index < count && !probe(index)) ++index;
  // The loop stops at the first matching reader, so reaching `count` means none matched.
  if (index == count) return false;
  if (ordinals_.call<kOpenDevice>(&handle_, index, kVendorId, kProductId) != 0) {
    handle_ = -1;
    return false;
  }
  const bool protocolSet = ordinals_.call<kProtocol>(handle_, protocol_) == 0;
  std::this_thread::sleep_for(kSettle);
  bool fieldOn = false;
  // The field is switched on only after the protocol was set.
  if (protocolSet) {
    fieldOn = ordinals_.call<kRfField>(handle_, uint8_t{1}) == 0;
    std::this_thread::sleep_for(kSettle);
  }
  // A reader we could not set up is not kept open: the next call starts over.
  if (!fieldOn) close();
  return fieldOn;
}

bool HfDevice::ensureOpen() {
  if (!ordinals_.bound()) return false;
  uint32_t status = 0;
  // A connected answer of 0, or a failed status, triggers a full close and open. The result is the
  // connected answer after that, so a failed reopen gives false.
  if (ordinals_.call<kDeviceConnected>(handle_) == 0 ||
      ordinals_.call<kStatus>(handle_, &status) != 0) {
    close();
    open();
  }
  return ordinals_.call<kDeviceConnected>(handle_) == 1;
}

}  // namespace vorna::hfrdapi
