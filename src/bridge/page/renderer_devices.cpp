#include "bridge/page/renderer_devices.h"

#include "bridge/page/serial_devices.h"
#include "platform/usb_printers.h"

namespace vorna {

int32_t AbsentCards::DetectCard(bool, std::u16string& uid) {
  uid.clear();
  return kNoReader;
}

ResultValue AbsentCards::ReadCard(const CardReadRequest& request) {
  std::vector<ResultProperty> fields{{u"uid", ResultValue::String(request.uid)}};
  for (const char16_t* name :
       {u"number", u"name", u"phone", u"consume", u"points", u"discount", u"total"})
    fields.push_back({name, ResultValue::String(u"")});
  fields.push_back({u"state", ResultValue::Integer(kNoReader)});
  return ResultValue::Object(std::move(fields));
}

int32_t AbsentTags::WriteTags(const TagWriteRequest&, int32_t& written) {
  written = 0;
  return kNoReader;
}

ResultValue AbsentTags::ReadTags() {
  return ResultValue::Object({{u"state", ResultValue::Integer(kNoReader)}});
}

ScaleReading AbsentSerial::ReadScale(const std::u16string& portName) {
  ScaleReading reading;
  reading.state = portName.empty() ? kScaleNoPort : kScalePortNotOpened;
  return reading;
}

ComposedDevices::ComposedDevices(std::unique_ptr<CardFunctions> cards,
                                 std::unique_ptr<TagFunctions> tags,
                                 std::unique_ptr<SerialFunctions> serial,
                                 std::function<bool()> printerPresent)
    : cards_(std::move(cards)),
      tags_(std::move(tags)),
      serial_(std::move(serial)),
      printerPresent_(std::move(printerPresent)) {}

AbsentDevices::AbsentDevices()
    : ComposedDevices(std::make_unique<AbsentCards>(), std::make_unique<AbsentTags>(),
                      std::make_unique<AbsentSerial>(), nullptr) {}

std::unique_ptr<RendererDevices> MakeRendererDevices() {
  // Each device subsystem puts its side in place of the absent one here.
  return std::make_unique<ComposedDevices>(std::make_unique<AbsentCards>(),
                                           std::make_unique<AbsentTags>(), MakeSerialDevices(),
                                           AnyPrinterConnected);
}

}  // namespace vorna
