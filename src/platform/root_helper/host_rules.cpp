/*
 * Edits hosts-file text to pin host names to addresses and to undo those pins. Pinning drops older
 * pin lines for the names and prefixes kDisabledMark to any other line mapping them. It then
 * appends one kPinMark line per pin. Unpinning removes those lines and restores disabled lines
 * only when no remaining pin covers them.
 */
#include "platform/root_helper/host_rules.h"

#include <arpa/inet.h>

#include <algorithm>

namespace vorna {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsFieldSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// Lines with their line feeds; a last line without one gets it, blank lines at
// the end go.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      lines.back() += '\n';
      break;
    }
    // Each kept line includes its '\n', so Join concatenates with no separators.
    lines.emplace_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  while (!lines.empty() && (lines.back() == "\n" || lines.back() == "\r\n")) lines.pop_back();
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line;
  return text;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The domain of one of our pin lines ("ADDRESS DOMAIN # vorna-pin"); empty for
// any other line.
std::string_view PinLineDomain(std::string_view line) {
  line = WithoutLineEnd(line);
  // After CR and LF are removed, a pin line must end in kPinMark and hold more than the mark.
  if (line.size() <= kPinMark.size() || line.substr(line.size() - kPinMark.size()) != kPinMark)
    return {};
  line.remove_suffix(kPinMark.size());
  size_t space = line.find(' ');
  // The address is everything before the first space and must not be empty; neither field may hold
  // another separator, so exactly one space splits them.
  if (space == 0 || space == std::string_view::npos) return {};
  std::string_view domain = line.substr(space + 1);
  if (domain.empty() || std::any_of(domain.begin(), domain.end(), IsFieldSeparator) ||
      std::any_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(space),
                  IsFieldSeparator))
    return {};
  return domain;
}

template <typename Domains>
bool PinLineOfAny(std::string_view line, const Domains& domains) {
  std::string_view pinned = PinLineDomain(line);
  if (pinned.empty()) return false;
  for (std::string_view d : domains)
    if (EqualsIgnoringAsciiCase(pinned, d)) return true;
  return false;
}

template <typename Domains>
bool MapsAny(std::string_view line, const Domains& domains) {
  for (std::string_view d : domains)
    if (HostsLineMaps(line, d)) return true;
  return false;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsPinnableHostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  size_t labelStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      const size_t length = i - labelStart;
      if (length == 0 || length > 63) return false;  // also a leading, trailing or double dot
      labelStart = i + 1;
    } else if (!IsLabelCharacter(name[i])) {
      return false;
    }
  }
  // Label and character checks run first; localhost and any name under it are refused, ASCII
  // case-insensitively.
  return !EqualsIgnoringAsciiCase(name, "localhost") &&
         !EndsWithIgnoringAsciiCase(name, ".localhost");
}

bool ParseDottedQuad(std::string_view text, in_addr* address) {
  // inet_pton reads exactly four decimal parts and refuses leading zeros; it
  // needs a terminated copy, and the text may hold anything.
  if (text.size() < 7 || text.size() > 15 || text.find('\0') != std::string_view::npos)
    return false;
  const std::string copy(text);
  in_addr parsed{};
  if (inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return false;
  if (parsed.s_addr == htonl(INADDR_ANY) || parsed.s_addr == htonl(INADDR_NONE)) return false;
  if (address) *address = parsed;
  return true;
}

bool HostsLineMaps(std::string_view line, std::string_view domain) {
  line = line.substr(0, line.find('#'));
  size_t i = 0;
  bool addressSeen = false;
  while (i < line.size()) {
    while (i < line.size() && IsFieldSeparator(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsFieldSeparator(line[i])) ++i;
    if (start == i) break;
    if (addressSeen && EqualsIgnoringAsciiCase(line.substr(start, i - start), domain)) return true;
    addressSeen = true;
  }
  return false;
}

std::string NormalizedHostsText(std::string_view text) { return Join(SplitLines(text)); }

std::string PinHostsText(std::string_view text, const std::vector<HostPin>& pins) {
  std::vector<std::string_view> domains;
  for (const auto& pin : pins) domains.push_back(pin.domain);
  std::vector<std::string> lines;
  for (auto& line : SplitLines(text)) {
    if (PinLineOfAny(line, domains)) continue;
    // Other lines that map a pinned name are kept with a kDisabledMark prefix, which
    // UnpinHostsText later removes.
    if (MapsAny(line, domains)) line.insert(0, kDisabledMark);
    lines.push_back(std::move(line));
  }
  for (const auto& pin : pins)
    lines.push_back(pin.address + " " + pin.domain + std::string(kPinMark) + "\n");
  return Join(lines);
}

std::string UnpinHostsText(std::string_view text, const std::vector<std::string>& domains) {
  std::vector<std::string> lines;
  std::vector<std::string> stillPinned;
  for (auto& line : SplitLines(text)) {
    if (PinLineOfAny(line, domains)) continue;
    std::string_view pinned = PinLineDomain(line);
    // Pins of other names are remembered, so a disabled line that also maps one of them stays
    // disabled.
    if (!pinned.empty()) stillPinned.emplace_back(pinned);
    lines.push_back(std::move(line));
  }
  for (auto& line : lines) {
    if (line.compare(0, kDisabledMark.size(), kDisabledMark) != 0) continue;
    std::string_view original = std::string_view(line).substr(kDisabledMark.size());
    if (MapsAny(original, domains) && !MapsAny(original, stillPinned)) line = std::string(original);
  }
  return Join(lines);
}

}  // namespace vorna
