#pragma once
// One reader of the HF family, found by its model text among the attached
// readers and opened for one card protocol. Its owner binds ordinals() from
// the library together with the groups of its own, and holds its own lock
// around every call: the device has none.
#include <cstdint>
#include <string>

#include "devices/hfrdapi/hfrdapi_library.h"

namespace vorna::hfrdapi {

class HfDevice {
 public:
  // `model`: the first bytes of the model text that match ("750A").
  HfDevice(std::string model, uint8_t protocol);
  ~HfDevice();  // an open reader is closed
  HfDevice(const HfDevice&) = delete;
  HfDevice& operator=(const HfDevice&) = delete;

  // Opens the first matching reader; false leaves the device closed.
  bool open();
  // Reopens the reader when it is gone or does not answer (also one plugged
  // in since); true when it is connected afterwards.
  bool ensureOpen();
  void close();

  int32_t handle() const { return handle_; }
  DeviceOrdinals& ordinals() { return ordinals_; }

 private:
  bool probe(int32_t index);

  DeviceOrdinals ordinals_;
  std::string model_;
  uint8_t protocol_;
  int32_t handle_ = -1;
};

}  // namespace vorna::hfrdapi
