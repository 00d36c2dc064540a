#pragma once
// The goods-tag reader of this process: ISO 15693 tags holding an item's
// number, price and name, on the primary reader (an M201) and a secondary one
// (an HF reader of model "750D"). Writing goes to every tag on the primary, or
// to one tag on the secondary when there is no primary; reading asks both
// and returns each tag once per batch. Every operation holds the reader's
// lock from start to end and returns a TagResult.
#include <cstdint>
#include <mutex>
#include <vector>

#include "devices/hfrdapi/hfrdapi_library.h"
#include "devices/tags/hf_tag_reader.h"
#include "devices/tags/primary_tag_reader.h"
#include "devices/tags/rfidlib_library.h"
#include "devices/tags/tag_batch.h"
#include "devices/tags/tag_record.h"

namespace vorna {

class TagReader {
 public:
  // The process's reader, made (and its readers opened) by the first call.
  static TagReader& instance();

  // Opens both readers; failures are not reported, later calls try again.
  // When the object goes (for the process's reader: at exit) the secondary
  // reader is closed, then the primary.
  TagReader(rfidlib::RfidLibraries& rfid, hfrdapi::HfrdapiLibrary& hf);
  TagReader(const TagReader&) = delete;
  TagReader& operator=(const TagReader&) = delete;

  // `count`: the tags written. A name over 48 units is 4, with nothing touched.
  int32_t writeTags(const TagRecord& record, int32_t& count);
  // `out`: the tags read that this batch had not returned, in reading order;
  // 0 also when there were none.
  int32_t readTags(std::vector<TagRecord>& out);
  int32_t setPower(double value);
  // No tag of the batch failed without being read since.
  bool isReadCompletion();
  // Starts a new batch.
  void clearRecord();

 private:
  std::mutex lock_;
  PrimaryTagReader primary_;
  HfTagReader secondary_;  // declared after the primary: closed first
  TagBatch batch_;
};

}  // namespace vorna
