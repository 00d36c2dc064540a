#pragma once
// The page's COM port lookups (getAllComPort, the scale's port) and the name
// to device node step of every open. Each call enumerates afresh.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_ports.h"

namespace vorna {

using ComPortEnumerator = std::function<std::optional<std::vector<ComPort>>()>;

// The names of the present ports ("COM1", "COM3", ...), in enumeration order.
// A failed enumeration is logged and gives none.
std::vector<std::string> ListComPorts(const ComPortEnumerator& enumerate = EnumerateComPorts);
// "\\.\COMn" of the first port whose driver marks a scale adapter (ftdi_sio,
// pl2303); empty when there is none or the enumeration failed (logged).
std::string FindScalePort(const ComPortEnumerator& enumerate = EnumerateComPorts);
// The device node of the present port that `name` names; empty otherwise. The
// page's text is never used as a path.
std::string ComPortNode(const std::string& name,
                        const ComPortEnumerator& enumerate = EnumerateComPorts);

}  // namespace vorna
