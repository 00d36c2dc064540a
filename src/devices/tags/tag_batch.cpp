/*
 * Keeps two UID lists for a batch, searched linearly. seen() and settle() bracket each attempt to
 * read a tag, so a tag that is being retried is off the failed list and goes back on only if it
 * fails again.
 */
#include "devices/tags/tag_batch.h"

#include <algorithm>

namespace vorna {

bool TagBatch::contains(const std::vector<TagUid>& list, const TagUid& uid) {
  return std::find(list.begin(), list.end(), uid) != list.end();
}

bool TagBatch::seen(const TagUid& uid) {
  if (contains(read_, uid)) return true;
  std::erase(failed_, uid);
  return false;
}

void TagBatch::settle(const TagRecord& tag, bool read, std::vector<TagRecord>& out) {
  if (read) {
    out.push_back(tag);
    read_.push_back(tag.uid);
  } else {
    addFailed(tag.uid);
  }
}

void TagBatch::addFailed(const TagUid& uid) {
  if (!contains(read_, uid) && !contains(failed_, uid)) failed_.push_back(uid);
}

void TagBatch::clear() {
  read_.clear();
  failed_.clear();
}

void TagBatch::forgetReadAfter(size_t count) {
  // A count at or above the list's size leaves the list unchanged.
  if (count < read_.size()) read_.resize(count);
}

}  // namespace vorna
