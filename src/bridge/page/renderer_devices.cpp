/*
 * Supplies the fallback answers for each device side and assembles the real set. ComposedDevices
 * only forwards each call to the side that owns it, so a side can be swapped without touching the
 * page-facing interface. AbsentDevices plugs in every Absent class with no printer test, while
 * MakeRendererDevices plugs in the reader, tag, serial and printer implementations.
 */
#include "bridge/page/renderer_devices.h"

#include "bridge/page/renderer_cards.h"
#include "bridge/page/renderer_tags.h"
#include "bridge/page/serial_devices.h"
#include "platform/usb_printers.h"

namespace vorna {

int32_t AbsentCards::DetectCard(bool, std::u16string& uid) {
  // Clears the uid so a caller's reused string comes back empty alongside kNoReader.
  uid.clear();
  return kNoReader;
}

ResultValue CardReadResult(const std::u16string& uid, const std::array<std::u16string, 7>& fields,
                           int32_t state) {
  // The indexes line up with the fields array, giving properties in the order uid, number, name,
  // phone, consume, points, discount, total, state.
  static constexpr const char16_t* kNames[] = {u"number", u"name",     u"phone", u"consume",
                                               u"points", u"discount", u"total"};
  std::vector<ResultProperty> properties{{u"uid", ResultValue::String(uid)}};
  for (size_t i = 0; i < fields.size(); ++i)
    properties.push_back({kNames[i], ResultValue::String(fields[i])});
  properties.push_back({u"state", ResultValue::Integer(state)});
  return ResultValue::Object(std::move(properties));
}

ResultValue AbsentCards::ReadCard(const CardReadRequest& request) {
  // Returns empty fields with the page's uid echoed and state set to kNoReader.
  return CardReadResult(request.uid, {}, kNoReader);
}

int32_t AbsentTags::WriteTags(const TagWriteRequest&, int32_t& written) {
  // written is set to zero so the page still gets a count on failure.
  written = 0;
  return kNoReader;
}

ResultValue AbsentTags::ReadTags() {
  return ResultValue::Object({{u"state", ResultValue::Integer(kNoReader)}});
}

ScaleReading AbsentSerial::ReadScale(const std::u16string& portName) {
  ScaleReading reading;
  // An empty name, which ScalePortNameFrom returns for anything but a COM port, gives
  // kScaleNoPort; any other name gives kScalePortNotOpened.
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
  return std::make_unique<ComposedDevices>(std::make_unique<ReaderCards>(),
                                           std::make_unique<ReaderTags>(), MakeSerialDevices(),
                                           AnyPrinterConnected);
}

}  // namespace vorna
