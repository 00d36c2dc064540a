// The channel list's fuzz entry over seeds and their mutations in every build.
#include <gtest/gtest.h>

#include "channel_list_encoding.h"
#include "fuzz_mutations.h"

namespace vorna {
namespace {

// A leading byte 0 makes the fuzz entry take the rest as a whole response body.
std::string Body(const std::string& body) { return std::string(1, '\0') + body; }
// A leading byte 1 makes the entry mask and wrap the rest itself, so that mutations reach the
// merging of entries.
std::string List(const std::string& list) { return "\x01" + list; }

TEST(ChannelListFuzz, EveryInputKeepsTheListsPromises) {
  const std::string good = R"([{"domain":"a.example","ip":"10.1.2.3"},{"domain":"a.example",)"
                           R"("ip":"10.1.2.4"},{"domain":"b.example","ip":"10.2.0.1"}])";
  const std::string data = test::MaskedBase64(good);
  // The seeds cover a good list, line breaks and padding inside the Base64, an '=' in the middle,
  // raw high bytes, wrong data types, deep nesting, wrongly shaped entries, an over-long name, and
  // names with a line break, localhost or spaces.
  std::vector<std::string> seeds = {
      Body(test::ChannelListBody(good)),
      Body(test::ChannelResponse(data.substr(0, 10) + "\\r\\n  " + data.substr(10) + "==\\n")),
      Body(test::ChannelResponse(data.substr(0, 6) + "=" + data.substr(6))),
      Body(test::ChannelResponse("\xC0\xFF\x80" + data)),
      Body(R"({"code":"100","data":7})"),
      Body(R"({"code":100,"data":null})"),
      Body(std::string(300, '[')),
      Body("[]"),
      List(good),
      List(R"([1,"x",null,{"domain":7},{"domain":"c.example","ip":[]},{"ip":"1.2.3.4"}])"),
      List(R"([{"domain":")" + std::string(300, 'a') + R"(","ip":"10.1.2.3"}])"),
      List(R"([{"domain":"a.example\n1.2.3.4 b","ip":"10.1.2.3"},{"domain":"localhost",)"
           R"("ip":"10.1.2.3"},{"domain":" \u00e9.example ","ip":" 1.2.3.4 "}])"),
      List(std::string(64, '[') + std::string(64, ']')),
  };
  // Fragments the mutator may splice in: JSON punctuation, the field names, escapes, padding and a
  // lone 0xE9 byte.
  const std::vector<std::string> tokens = {
      "{",        "}", "[",         "]",      ",",    ":",      "\"",       "\"domain\"",
      "\"ip\"",   "=", "\\n",       "\\r\\n", "null", "100",    "\"code\"", "\"data\"",
      "10.1.2.3", ".", "localhost", "\xE9",   " ",    "\\u0000"};
  // Any broken promise aborts inside the fuzz entry itself; here only a positive result from
  // RunFuzzEntry is required.
  EXPECT_GT(test::RunFuzzEntry(seeds, tokens, 20000, 10), 0);
}

}  // namespace
}  // namespace vorna
