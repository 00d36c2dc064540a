/*
 * Turns the channel server's response into a ChannelList in five steps: parse the outer JSON,
 * require code 100, Base64-decode the data string, XOR it with a repeating key, then parse the
 * result as a JSON array and merge its objects by domain. Each failing step logs a fixed text and
 * returns a list marked failed. An empty data string instead yields an empty list that is not
 * marked failed. A Base64 error sets failed and leaves no bytes, whose parse then fails and
 * returns through Failed.
 */
#include "net/channel_list.h"

#include <json/json.h>

#include <memory>

#include "platform/root_helper/host_rules.h"

namespace vorna {
namespace {

constexpr char kChannelPath[] = "/home/index/getAllChannelByAppId?app=15";
constexpr char kMaskKey[] = "c47e2d90f1a85b36e0d9c2f7a41b8e65";
// The length without the terminating NUL, which is the period of the XOR.
constexpr size_t kMaskKeyLength = sizeof(kMaskKey) - 1;
// The list is an array of flat objects; deeper nesting is refused before it
// can cost stack.
constexpr int kJsonNestingLimit = 16;

bool IsBase64Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The standard Base64 alphabet. '=' and every other byte give -1, so padding left inside the text
// is refused.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Any JSON text to a value; false on a parse error (jsoncpp throws past its
// nesting limit, so that counts as one too).
bool ParseJson(std::string_view text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  // stackLimit caps the nesting depth; past it jsoncpp throws, which is caught below.
  builder["stackLimit"] = kJsonNestingLimit;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

std::string_view TrimSpaces(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  // Only spaces are trimmed, not tabs or newlines, and an all-space text becomes empty.
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// At least 7 characters, digits at both ends, digits and dots between: the
// loose test a new entry's first address passes.
bool LooksLikeIpv4(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 7 || !digit(text.front()) || !digit(text.back())) return false;
  for (char c : text)
    if (!digit(c) && c != '.') return false;
  return true;
}

const Json::Value* Member(const Json::Value& object, std::string_view key) {
  // find takes a begin/end range, so the key needs no NUL terminator.
  return object.find(key.data(), key.data() + key.size());
}

std::string MemberText(const Json::Value& object, std::string_view key) {
  const Json::Value* member = Member(object, key);
  if (member == nullptr || !member->isString()) return {};
  return std::string(TrimSpaces(member->asString()));
}

void MergeEntries(const Json::Value& list, ChannelList& result, const NetLogSink& log) {
  size_t ignored = 0;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    const Json::Value* domainValue = Member(element, "domain");
    if (domainValue == nullptr || !domainValue->isString()) continue;
    const std::string domain(TrimSpaces(domainValue->asString()));
    if (!IsPinnableHostName(domain)) continue;  // also the empty name
    const std::string address = MemberText(element, "ip");

    ChannelEntry* entry = nullptr;
    // Exact, case-sensitive match. A domain is only added when absent, so at most one entry
    // matches.
    for (auto& e : result.entries)
      if (e.domain == domain) entry = &e;
    if (entry != nullptr) {
      // An existing domain takes any non-empty address without the IPv4 test; only a new domain's
      // first address must pass it.
      if (address.empty()) continue;
      if (entry->addresses.size() < kMaxChannelAddresses)
        entry->addresses.push_back(address);
      else
        ++ignored;
    } else if (LooksLikeIpv4(address)) {
      if (result.entries.size() < kMaxChannelDomains)
        result.entries.push_back({domain, {address}});
      else
        ++ignored;
    }
  }
  // One line covers both limits; for example, 70 distinct valid domains log "ignored: 6".
  if (ignored > 0) log("channel list over 64, ignored: " + std::to_string(ignored));
}

ChannelList Failed(const NetLogSink& log, const char* text) {
  log(text);
  ChannelList list;
  list.failed = true;
  return list;
}

// Base64 as the server writes it. A failure is logged and gives nothing.
std::string DecodeChannelBase64(std::string_view text, const NetLogSink& log, bool& failed) {
  // Trailing padding and the white space after it go; white space before the
  // padding stays and is skipped below.
  size_t end = text.size();
  // Walks back over '=' and white space, keeping at least two characters. Once a '=' is seen,
  // white space before it stops the walk: "QUJD\n==\n" ends after "QUJD\n", whose newline is
  // skipped below.
  if (end > 0 && (text[end - 1] == '=' || IsBase64Space(text[end - 1]))) {
    bool paddingSeen = false;
    while (end > 2) {
      const char c = text[end - 1];
      if (c == '=') {
        paddingSeen = true;
      } else if (!IsBase64Space(c) || paddingSeen) {
        break;
      }
      --end;
    }
  }
  std::string bytes;
  // Every 4 symbols give 3 bytes, plus slack for a partial group.
  bytes.reserve(end / 4 * 3 + 3);
  uint32_t bits = 0;
  int bitCount = 0;
  for (size_t i = 0; i < end; ++i) {
    if (IsBase64Space(text[i])) continue;
    const int value = Base64Value(text[i]);
    if (value < 0) {
      log("server encode fail");
      failed = true;
      return {};
    }
    // Takes 6 bits per symbol and emits a byte whenever 8 are pending; at most 12 bits are ever
    // pending, so older bits shifting out of the word are never read. Leftover bits below 8 at the
    // end are dropped, and "QUJD" gives 24 bits, so three bytes.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

std::string ChannelListUrl(const std::string& channelHost) {
  if (channelHost.find("://") != std::string::npos) return channelHost + kChannelPath;
  return "http://" + channelHost + kChannelPath;
}

ChannelList DecodeChannelList(std::string_view body, const NetLogSink& log) {
  if (body.empty()) return Failed(log, "respone is null 1");
  Json::Value response;
  if (!ParseJson(body, response) || !response.isObject())
    return Failed(log, "json data parse exception 1");

  const Json::Value* code = Member(response, "code");
  if (code == nullptr || code->isNull()) return Failed(log, "code is null 1");
  // code must be a JSON integer equal to 100; the string "100" fails.
  if (!code->isInt() || code->asInt() != 100) return Failed(log, "request exception 1");
  const Json::Value* data = Member(response, "data");
  if (data == nullptr || !data->isString()) return Failed(log, "data is null 1");
  const std::string text = data->asString();
  // An empty data string is an empty list, not a failure.
  if (text.empty()) return {};

  ChannelList result;
  std::string list = DecodeChannelBase64(text, log, result.failed);
  // Byte i is XORed with key byte i modulo the key length.
  for (size_t i = 0; i < list.size(); ++i)
    list[i] = static_cast<char>(list[i] ^ kMaskKey[i % kMaskKeyLength]);
  Json::Value entries;
  if (!ParseJson(list, entries) || !entries.isArray())
    return Failed(log, "json data parse exception 11");
  MergeEntries(entries, result, log);
  return result;
}

}  // namespace vorna
