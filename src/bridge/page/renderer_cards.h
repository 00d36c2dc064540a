#pragma once
// The card side of the renderer's devices: the page's card functions on the
// process's CardReader, made by the first card call.
#include "bridge/page/renderer_devices.h"

namespace vorna {

class ReaderCards : public CardFunctions {
 public:
  int32_t DetectCard(bool includeHalted, std::u16string& uid) override;
  int32_t CreateCard(const CardWriteRequest& card) override;
  int32_t WriteCard(const CardWriteRequest& card) override;
  ResultValue ReadCard(const CardReadRequest& request) override;
  int32_t Beep(int32_t mode) override;
};

}  // namespace vorna
