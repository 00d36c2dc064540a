/*
 * Gives the page serial access. The scale is polled through the ElectronicScale singleton with the
 * port name converted to UTF-8, and its state and three text values come back as UTF-16; ComPorts
 * converts each listed port name the same way.
 */
#include "bridge/page/serial_devices.h"

#include "config/text_encoding.h"
#include "devices/serial/com_ports.h"
#include "devices/serial/electronic_scale.h"

namespace vorna {
namespace {

class SerialDevices : public SerialFunctions {
 public:
  ScaleReading ReadScale(const std::u16string& portName) override {
    // Text that is not ASCII stays unlike any port name.
    ScaleReport report = ElectronicScale::Instance().Poll(Utf16ToUtf8(portName));
    ScaleReading reading;
    // The report's state enum reaches the page as its integer value.
    reading.state = static_cast<int32_t>(report.state);
    reading.weight = Utf8ToUtf16(report.values.weight);
    reading.price = Utf8ToUtf16(report.values.price);
    reading.total = Utf8ToUtf16(report.values.total);
    return reading;
  }

  std::vector<std::u16string> ComPorts() override {
    std::vector<std::u16string> names;
    for (const std::string& name : ListComPorts()) names.push_back(Utf8ToUtf16(name));
    return names;
  }
};

}  // namespace

std::unique_ptr<SerialFunctions> MakeSerialDevices() { return std::make_unique<SerialDevices>(); }

}  // namespace vorna
