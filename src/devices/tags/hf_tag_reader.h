#pragma once
// The secondary tag reader: an HF reader of model "750D" in ISO 15693 mode,
// through the HF reader library shared with the card reader. It sees one tag
// at a time, the one placed first, and addresses it by its UID in the
// reader's byte order (the reverse of the page's). The owner holds its lock
// around every call.
#include <cstdint>
#include <vector>

#include "devices/hfrdapi/hf_device.h"
#include "devices/hfrdapi/hfrdapi_library.h"
#include "devices/tags/tag_batch.h"
#include "devices/tags/tag_cipher.h"
#include "devices/tags/tag_record.h"

namespace vorna {

class HfTagReader {
 public:
  explicit HfTagReader(hfrdapi::HfrdapiLibrary& library);

  // Binds the library and opens the reader; a failure is not reported, the
  // next call tries again. The reader is closed when the object goes.
  void start();
  // Writes `record` to the one tag in the field (count 1): 0 (also with no
  // tag, count 0), 1 or 2.
  int32_t write(const TagRecord& record, int32_t& count);
  // Adds that tag to `out` unless it was read in `batch`: 0, 1 when it is not
  // one of ours, or 2.
  int32_t read(TagBatch& batch, std::vector<TagRecord>& out);

 private:
  using TagOrdinals = hfrdapi::OrdinalGroup<hfrdapi::kTagInventory, hfrdapi::kTagRelease,
                                            hfrdapi::kTagSelect, hfrdapi::kTagReadBlocks,
                                            hfrdapi::kTagWriteBlock, hfrdapi::kTagWriteDsfid>;
  struct Found {
    int32_t code = 0;  // 0, kNoTagInRange or another failure
    uint8_t dsfid = 0;
    TagUid address{};  // as the reader wants it back
  };
  class Selection;

  bool bind();
  bool ensure();
  Found inventory();
  bool readBlocks(const TagUid& address, uint32_t first, uint32_t count, uint8_t* out);
  bool readTag(const TagUid& address, TagRecord& record);
  bool writeTag(const TagUid& address, const EncodedTag& encoded);

  hfrdapi::HfrdapiLibrary& library_;
  hfrdapi::HfDevice device_;
  TagOrdinals tags_;
  TagCipher cipher_;
};

}  // namespace vorna
