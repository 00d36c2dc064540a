// Fuzz entry for the channel list. The first byte picks what the rest is: 0
// a whole response body; otherwise the unmasked list, which the entry masks
// and wraps so that mutations reach the merging of entries. Any entry that
// breaks the list's promises aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel_list_encoding.h"
#include "net/channel_list.h"
#include "platform/root_helper/host_rules.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "channel list fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string body = data[0] == 0 ? rest : vorna::test::ChannelListBody(rest);
  vorna::ChannelList list = vorna::DecodeChannelList(body, [](const std::string&) {});
  if (list.entries.size() > vorna::kMaxChannelDomains) Fail("too many domains");
  for (const auto& entry : list.entries) {
    if (!vorna::IsPinnableHostName(entry.domain)) Fail("a name that may not be pinned");
    if (entry.addresses.empty() || entry.addresses.size() > vorna::kMaxChannelAddresses)
      Fail("address count");
    for (const auto& address : entry.addresses)
      if (address.empty() || address.front() == ' ' || address.back() == ' ')
        Fail("untrimmed address");
  }
  return 0;
}
