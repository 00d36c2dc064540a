/*
 * Runs every tag operation under one mutex and sends it to the primary or the secondary reader,
 * with a shared batch that tracks which tags were already returned. Writes try the primary first
 * and fall back to the secondary only when the primary reports no reader. Reads always ask both
 * readers and fold their two results into one status.
 */
#include "devices/tags/tag_reader.h"

#include "devices/tags/tag_layout.h"

namespace vorna {

TagReader& TagReader::instance() {
  static TagReader reader(rfidlib::TheRfidLibraries(), hfrdapi::TheHfrdapiLibrary());
  return reader;
}

TagReader::TagReader(rfidlib::RfidLibraries& rfid, hfrdapi::HfrdapiLibrary& hf)
    : primary_(rfid, hf), secondary_(hf) {
  primary_.start();
  secondary_.start();
}

int32_t TagReader::writeTags(const TagRecord& record, int32_t& count) {
  std::lock_guard<std::mutex> guard(lock_);
  count = 0;
  if (record.name.size() > kMaxTagNameUnits) return kTagRejected;
  const int32_t primary = primary_.write(record, count);
  // Any primary result other than no-reader, a failure included, is final, and the secondary is
  // not tried.
  if (primary != kTagNoReader) return primary;
  return secondary_.write(record, count);
}

int32_t TagReader::readTags(std::vector<TagRecord>& out) {
  std::lock_guard<std::mutex> guard(lock_);
  out.clear();
  // Taken before either reader runs, so that on failure forgetReadAfter drops only what this call
  // added to the batch.
  const size_t readBefore = batch_.readCount();
  const int32_t primary = primary_.read(batch_, out);
  const int32_t secondary = secondary_.read(batch_, out);
  // Only both readers absent gives no-reader. With one absent and the other answering, or with
  // kTagNothingNew from either, the call ends as kTagOk below.
  if (primary == kTagNoReader && secondary == kTagNoReader) return kTagNoReader;
  if (primary == kTagFailed || secondary == kTagFailed) {
    // The page gets no tags with a failure: they stay unread for the next call.
    batch_.forgetReadAfter(readBefore);
    out.clear();
    return kTagFailed;
  }
  return kTagOk;
}

int32_t TagReader::setPower(double value) {
  std::lock_guard<std::mutex> guard(lock_);
  return primary_.setPower(value);
}

bool TagReader::isReadCompletion() {
  std::lock_guard<std::mutex> guard(lock_);
  return batch_.complete();
}

void TagReader::clearRecord() {
  std::lock_guard<std::mutex> guard(lock_);
  batch_.clear();
}

}  // namespace vorna
