// Fuzz entry for what vorna-root-helper reads: its arguments and the hosts
// file's lines. Input: the hosts text, two NUL bytes, then the arguments
// separated by NUL bytes. An accepted request must hold only checked values,
// its pins must land as single lines, and pinning then unpinning a file
// without our marks must give its lines back. Anything else aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/root_helper/helper_request.h"
#include "platform/root_helper/host_rules.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "root helper fuzz: %s\n", what);
  std::abort();
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorna;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view hosts = input.substr(0, split);
  std::vector<std::string_view> args;
  if (split != std::string_view::npos) {
    std::string_view rest = input.substr(split + 2);
    for (size_t start = 0; start <= rest.size();) {
      size_t end = std::min(rest.find('\0', start), rest.size());
      args.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string reason;
  std::optional<HelperRequest> request = ParseHelperRequest(args, reason);
  if (!request) return 0;
  for (const auto& pin : request->pins)
    if (!ParseDottedQuad(pin.address) || !IsPinnableHostName(pin.domain)) Fail("unchecked pin");
  for (const auto& domain : request->domains)
    if (!IsPinnableHostName(domain)) Fail("unchecked domain");

  const std::string normalized = NormalizedHostsText(hosts);
  if (request->kind == HelperRequestKind::kPinHosts) {
    const std::string pinned = PinHostsText(hosts, request->pins);
    if (Lines(pinned) > Lines(normalized) + request->pins.size()) Fail("a pin made extra lines");
    for (const auto& pin : request->pins)
      if (pinned.find("\n" + pin.address + " " + pin.domain + " # vorna-pin\n") ==
              std::string::npos &&
          pinned.rfind(pin.address + " " + pin.domain + " # vorna-pin\n", 0) != 0)
        Fail("pin line missing");
    std::vector<std::string> domains;
    for (const auto& pin : request->pins) domains.push_back(pin.domain);
    if (hosts.find("vorna") == std::string_view::npos &&
        UnpinHostsText(pinned, domains) != normalized)
      Fail("pin then unpin lost lines");
  } else if (request->kind == HelperRequestKind::kUnpinHosts) {
    if (Lines(UnpinHostsText(hosts, request->domains)) > Lines(normalized))
      Fail("unpin added lines");
  }
  return 0;
}
