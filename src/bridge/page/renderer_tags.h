#pragma once
// The tag side of the renderer's devices: the page's tag functions on the
// process's TagReader, made by the first tag call.
#include "bridge/page/renderer_devices.h"

namespace vorna {

class ReaderTags : public TagFunctions {
 public:
  int32_t WriteTags(const TagWriteRequest& tag, int32_t& written) override;
  ResultValue ReadTags() override;
  void ClearTagRecord() override;
  int32_t SetRfPower(double power) override;
  bool IsReadCompletion() override;
};

}  // namespace vorna
