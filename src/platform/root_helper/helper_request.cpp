/*
 * Checks the helper's arguments into a HelperRequest before anything is acted on. The request name
 * picks the argument shape, and each address and domain is checked in turn. Every rejection sets a
 * reason that shows the offending argument quoted and printable, cut at 80 characters.
 */
#include "platform/root_helper/helper_request.h"

namespace vorna {
namespace {

// Arguments go into error messages: keep them short and printable.
std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 80)) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII, including each byte of a UTF-8 multibyte character, become
    // '?'.
    shown += byte >= 0x20 && byte < 0x7f ? c : '?';
  }
  return "\"" + shown + (text.size() > 80 ? "...\"" : "\"");
}

bool AddDomain(std::string_view domain, std::vector<std::string_view>& seen, std::string& reason) {
  if (!IsPinnableHostName(domain)) {
    reason = "not a host name that may be pinned: " + Shown(domain);
    return false;
  }
  for (std::string_view other : seen)
    if (EqualsIgnoringAsciiCase(other, domain)) {
      reason = "host name given twice: " + Shown(domain);
      return false;
    }
  seen.push_back(domain);
  return true;
}

}  // namespace

std::optional<HelperRequest> ParseHelperRequest(const std::vector<std::string_view>& args,
                                                std::string& reason) {
  if (args.empty()) {
    reason = "no request";
    return std::nullopt;
  }
  const std::string_view name = args[0];
  const size_t count = args.size() - 1;
  HelperRequest request;
  std::vector<std::string_view> seen;
  if (name == "pin-hosts") {
    request.kind = HelperRequestKind::kPinHosts;
    // An odd count leaves an address without its domain; 130 arguments after the name make 65
    // pairs and are rejected.
    if (count == 0 || count % 2 != 0 || count / 2 > kMaxHelperPins) {
      reason = "pin-hosts takes 1 to 64 pairs ADDRESS DOMAIN";
      return std::nullopt;
    }
    for (size_t i = 1; i < args.size(); i += 2) {
      if (!ParseDottedQuad(args[i])) {
        reason = "not a dotted IPv4 address: " + Shown(args[i]);
        return std::nullopt;
      }
      if (!AddDomain(args[i + 1], seen, reason)) return std::nullopt;
      request.pins.push_back({std::string(args[i]), std::string(args[i + 1])});
    }
  } else if (name == "unpin-hosts") {
    request.kind = HelperRequestKind::kUnpinHosts;
    if (count == 0 || count > kMaxHelperPins) {
      reason = "unpin-hosts takes 1 to 64 host names";
      return std::nullopt;
    }
    for (size_t i = 1; i < args.size(); ++i) {
      if (!AddDomain(args[i], seen, reason)) return std::nullopt;
      request.domains.emplace_back(args[i]);
    }
  } else if (name == "open-firewall") {
    if (count != 0) {
      reason = "open-firewall takes no arguments";
      return std::nullopt;
    }
  } else {
    reason = "unknown request " + Shown(name);
    return std::nullopt;
  }
  return request;
}

}  // namespace vorna
