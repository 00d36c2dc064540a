/*
 * Port lookups built on an injectable enumerator, called afresh on each call. ListComPorts and
 * FindScalePort go through Enumerate, which logs a failed enumeration, while ComPortNode calls the
 * enumerator directly and stays silent on failure.
 */
#include "devices/serial/com_ports.h"

#include <strings.h>

#include "log/log.h"

namespace vorna {
namespace {

std::optional<std::vector<ComPort>> Enumerate(const ComPortEnumerator& enumerate) {
  std::optional<std::vector<ComPort>> ports = enumerate();
  // Logs, then hands back the empty optional, which callers treat as no ports.
  if (!ports) WriteSoftwareLog(u"获取设备信息句柄失败");
  return ports;
}

bool ScaleAdapterDriver(const std::string& driver) {
  // Case-insensitive, so "FTDI_SIO" matches as well as "ftdi_sio".
  return strcasecmp(driver.c_str(), "ftdi_sio") == 0 || strcasecmp(driver.c_str(), "pl2303") == 0;
}

}  // namespace

std::vector<std::string> ListComPorts(const ComPortEnumerator& enumerate) {
  std::vector<std::string> names;
  if (std::optional<std::vector<ComPort>> ports = Enumerate(enumerate))
    for (const ComPort& port : *ports) names.push_back(port.Name());
  return names;
}

std::string FindScalePort(const ComPortEnumerator& enumerate) {
  if (std::optional<std::vector<ComPort>> ports = Enumerate(enumerate))
    for (const ComPort& port : *ports)
      if (ScaleAdapterDriver(port.driver)) return "\\\\.\\" + port.Name();
  return "";
}

std::string ComPortNode(const std::string& name, const ComPortEnumerator& enumerate) {
  // Ports are matched by the parsed number, not by text; a name that does not parse never triggers
  // an enumeration.
  std::optional<int> number = ParseComName(name);
  if (!number) return "";
  // Called by the scale thread at every attempt: a failure here is a state, not a log line.
  if (std::optional<std::vector<ComPort>> ports = enumerate())
    for (const ComPort& port : *ports)
      if (port.number == *number) return port.devnode;
  return "";
}

}  // namespace vorna
