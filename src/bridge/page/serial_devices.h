#pragma once
// The serial side of the renderer's devices: the scale and the COM ports.
#include <memory>

#include "bridge/page/renderer_devices.h"

namespace vorna {

std::unique_ptr<SerialFunctions> MakeSerialDevices();

}  // namespace vorna
