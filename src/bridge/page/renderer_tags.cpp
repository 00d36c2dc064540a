/*
 * Adapts the page's tag functions to the process-wide TagReader: each call goes straight to
 * TagReader::instance(), and ReadTags turns the records it returns into the page's result object.
 */
#include "bridge/page/renderer_tags.h"

#include "devices/tags/tag_reader.h"

namespace vorna {

int32_t ReaderTags::WriteTags(const TagWriteRequest& tag, int32_t& written) {
  // Only number, price and name are copied in; every other TagRecord field stays as default
  // construction leaves it.
  TagRecord record;
  record.number = tag.number;
  record.price = tag.price;
  record.name = tag.name;
  return TagReader::instance().writeTags(record, written);
}

// "dataArray" only with tags: a read that found nothing new is 3.
ResultValue ReaderTags::ReadTags() {
  std::vector<TagRecord> tags;
  int32_t state = TagReader::instance().readTags(tags);
  // kTagOk with an empty vector becomes kTagNothingNew, and any other state from readTags passes
  // through unchanged, so the check below adds the array only when there are records.
  if (state == kTagOk && tags.empty()) state = kTagNothingNew;
  std::vector<ResultProperty> result{{u"state", ResultValue::Integer(state)}};
  if (state == kTagOk) {
    std::vector<ResultValue> items;
    for (const TagRecord& tag : tags)
      items.push_back(ResultValue::Object({{u"number", ResultValue::Integer(tag.number)},
                                           {u"price", ResultValue::Double(tag.price)},
                                           {u"name", ResultValue::String(tag.name)},
                                           {u"uid", ResultValue::String(tag.uidText())}}));
    result.push_back({u"dataArray", ResultValue::Array(std::move(items))});
  }
  return ResultValue::Object(std::move(result));
}

void ReaderTags::ClearTagRecord() { TagReader::instance().clearRecord(); }

int32_t ReaderTags::SetRfPower(double power) { return TagReader::instance().setPower(power); }

bool ReaderTags::IsReadCompletion() { return TagReader::instance().isReadCompletion(); }

}  // namespace vorna
