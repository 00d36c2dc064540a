#pragma once
// The devices the page reaches from inside the renderer, in three sides that
// their subsystems supply: the card reader, the tag reader and the serial
// devices (scale and COM ports), plus the printer-presence test. A side whose
// subsystem, device or vendor library is absent answers as the Absent* classes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/page/device_arguments.h"
#include "bridge/page/js_value.h"

namespace vorna {

// isHasCard, createNewCard, writeDataToCard, readDataFromCard, playBuzzer.
class CardFunctions {
 public:
  virtual ~CardFunctions() = default;
  virtual int32_t DetectCard(bool includeHalted, std::u16string& uid) = 0;
  virtual int32_t CreateCard(const CardWriteRequest& card) = 0;
  virtual int32_t WriteCard(const CardWriteRequest& card) = 0;
  // readDataFromCard's whole result object.
  virtual ResultValue ReadCard(const CardReadRequest& request) = 0;
  virtual int32_t Beep(int32_t mode) = 0;
};

// writeDataToTag, readDataFromTag, clearRecord, setRFPower, isReadCompletion.
class TagFunctions {
 public:
  virtual ~TagFunctions() = default;
  // Returns the state and sets `written`.
  virtual int32_t WriteTags(const TagWriteRequest& tag, int32_t& written) = 0;
  // readDataFromTag's whole result object.
  virtual ResultValue ReadTags() = 0;
  virtual void ClearTagRecord() = 0;
  virtual int32_t SetRfPower(double power) = 0;
  virtual bool IsReadCompletion() = 0;
};

struct ScaleReading {
  int32_t state = 1;
  std::u16string weight, price, total;
};

// getElectronicWeigherInfo, getAllComPort.
class SerialFunctions {
 public:
  virtual ~SerialFunctions() = default;
  virtual ScaleReading ReadScale(const std::u16string& portName) = 0;
  virtual std::vector<std::u16string> ComPorts() = 0;
};

// Every device function, as AppExtensionHandler calls them.
class RendererDevices : public CardFunctions, public TagFunctions, public SerialFunctions {
 public:
  virtual bool HasUsbPrinterConnected() = 0;
};

inline constexpr int32_t kNoReader = 2;
inline constexpr int32_t kNoPrimaryTagReader = 8;
inline constexpr int32_t kScaleNoPort = 1;
inline constexpr int32_t kScalePortNotOpened = 5;

// readDataFromCard's result object: "uid" echoing the page's argument, the
// seven field texts in card order (number, name, phone, consume, points,
// discount, total) and "state".
ResultValue CardReadResult(const std::u16string& uid, const std::array<std::u16string, 7>& fields,
                           int32_t state);

// What the page sees with no reader.
class AbsentCards : public CardFunctions {
 public:
  int32_t DetectCard(bool, std::u16string& uid) override;
  int32_t CreateCard(const CardWriteRequest&) override { return kNoReader; }
  int32_t WriteCard(const CardWriteRequest&) override { return kNoReader; }
  ResultValue ReadCard(const CardReadRequest& request) override;
  int32_t Beep(int32_t) override { return kNoReader; }
};

// What the page sees with no tag reader.
class AbsentTags : public TagFunctions {
 public:
  int32_t WriteTags(const TagWriteRequest&, int32_t& written) override;
  ResultValue ReadTags() override;
  void ClearTagRecord() override {}
  int32_t SetRfPower(double) override { return kNoPrimaryTagReader; }
  bool IsReadCompletion() override { return true; }
};

// What the page sees with no scale and no serial port.
class AbsentSerial : public SerialFunctions {
 public:
  ScaleReading ReadScale(const std::u16string& portName) override;
  std::vector<std::u16string> ComPorts() override { return {}; }
};

// The three sides and the printer test put together.
class ComposedDevices : public RendererDevices {
 public:
  ComposedDevices(std::unique_ptr<CardFunctions> cards, std::unique_ptr<TagFunctions> tags,
                  std::unique_ptr<SerialFunctions> serial, std::function<bool()> printerPresent);

  bool HasUsbPrinterConnected() override { return printerPresent_ && printerPresent_(); }
  ScaleReading ReadScale(const std::u16string& portName) override {
    return serial_->ReadScale(portName);
  }
  std::vector<std::u16string> ComPorts() override { return serial_->ComPorts(); }
  int32_t WriteTags(const TagWriteRequest& tag, int32_t& written) override {
    return tags_->WriteTags(tag, written);
  }
  ResultValue ReadTags() override { return tags_->ReadTags(); }
  void ClearTagRecord() override { tags_->ClearTagRecord(); }
  int32_t SetRfPower(double power) override { return tags_->SetRfPower(power); }
  bool IsReadCompletion() override { return tags_->IsReadCompletion(); }
  int32_t DetectCard(bool includeHalted, std::u16string& uid) override {
    return cards_->DetectCard(includeHalted, uid);
  }
  int32_t CreateCard(const CardWriteRequest& card) override { return cards_->CreateCard(card); }
  int32_t WriteCard(const CardWriteRequest& card) override { return cards_->WriteCard(card); }
  ResultValue ReadCard(const CardReadRequest& request) override {
    return cards_->ReadCard(request);
  }
  int32_t Beep(int32_t mode) override { return cards_->Beep(mode); }

 private:
  std::unique_ptr<CardFunctions> cards_;
  std::unique_ptr<TagFunctions> tags_;
  std::unique_ptr<SerialFunctions> serial_;
  std::function<bool()> printerPresent_;
};

// No device at all, no printer: the answers a page gets on a bare machine.
class AbsentDevices : public ComposedDevices {
 public:
  AbsentDevices();
};

// The renderer's devices: each side from its subsystem, the printer test real.
std::unique_ptr<RendererDevices> MakeRendererDevices();

}  // namespace vorna
