#pragma once
// The current reading batch: the tags read since the page last started over,
// and the tags seen but not read. A tag is returned once per batch; one that
// failed is tried again at the next read. Not locked: the tag reader holds
// its own lock around every use.
#include <cstddef>
#include <vector>

#include "devices/tags/tag_record.h"

namespace vorna {

class TagBatch {
 public:
  // True when the tag was read in this batch already. A tag that failed
  // leaves the failed list here, to be read again now.
  bool seen(const TagUid& uid);
  // A tag a read tried: read, it goes to `out` and the read list; not read,
  // to the failed list unless it is in either list already.
  void settle(const TagRecord& tag, bool read, std::vector<TagRecord>& out);
  void addFailed(const TagUid& uid);

  // No tag of the batch failed without being read since.
  bool complete() const { return failed_.empty(); }
  void clear();

  size_t readCount() const { return read_.size(); }
  // Forgets the tags read after the first `count`, so the next read returns them.
  void forgetReadAfter(size_t count);

 private:
  static bool contains(const std::vector<TagUid>& list, const TagUid& uid);

  std::vector<TagUid> read_;
  std::vector<TagUid> failed_;
};

}  // namespace vorna
