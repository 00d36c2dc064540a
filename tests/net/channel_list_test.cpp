// The channel list from response body to entries: every step's log text and
// the shapes the server might send instead.
#include "net/channel_list.h"

#include <gtest/gtest.h>

#include "channel_list_encoding.h"

namespace vorna {
namespace {

using test::ChannelListBody;
using test::ChannelResponse;
using test::MaskedBase64;

// The decoded list together with every log line the decoder sent, in order.
struct Decoded {
  ChannelList list;
  std::vector<std::string> log;
};

// Log lines are gathered through the callback, so tests can compare the exact sequence.
Decoded Decode(const std::string& body) {
  Decoded d;
  d.list = DecodeChannelList(body, [&d](const std::string& line) { d.log.push_back(line); });
  return d;
}

// Flattens the list to "domain addr addr;" per entry, so the order of domains and addresses is
// part of each comparison; an empty list gives "".
std::string Entries(const ChannelList& list) {
  std::string text;
  for (const auto& e : list.entries) {
    text += e.domain;
    for (const auto& a : e.addresses) text += " " + a;
    text += ";";
  }
  return text;
}

TEST(ChannelList, UrlFromTheDeploymentsChannelHost) {
  EXPECT_EQ(ChannelListUrl("channel.example:8080"),
            "http://channel.example:8080/home/index/getAllChannelByAppId?app=15");
  EXPECT_EQ(ChannelListUrl("https://channel.example"),
            "https://channel.example/home/index/getAllChannelByAppId?app=15");
}

TEST(ChannelList, ResponsesAndTheirLogTexts) {
  const std::string list = R"([{"domain":"shop.example","ip":"10.1.2.3"}])";
  const std::string data = MaskedBase64(list);
  // A line break (CR LF, escaped in the JSON text) inside, and the padding
  // written as "==" and a line feed.
  std::string broken = data.substr(0, data.find('='));
  // Inserted at offset 8 of the unpadded Base64, escaped so that the JSON string decodes to a real
  // CR LF.
  broken.insert(8, "\\r\\n");
  broken += "==\\n";
  // Body-level failures log one line ending in 1. A Base64 that breaks (an '=' inside, or high
  // bytes in front) logs "server encode fail" and then a list parse failure ending in 11. The code
  // must be the JSON number 100: text, 101 or 100.5 fail. Code 100 with empty data succeeds with
  // no entries. Nesting 5000 or 100000 deep is refused with a log line.
  struct Case {
    const char* name;
    std::string body;
    std::string entries;
    std::vector<std::string> log;
    bool failed;
  } cases[] = {
      {"good", ChannelListBody(list), "shop.example 10.1.2.3;", {}, false},
      {"CR LF inside, \"==\\n\" at the end",
       ChannelResponse(broken),
       "shop.example 10.1.2.3;",
       {},
       false},
      {"'=' inside",
       ChannelResponse(data.substr(0, 4) + "=" + data.substr(4)),
       "",
       {"server encode fail", "json data parse exception 11"},
       true},
      {"byte of 128 and up",
       ChannelResponse("\xC3\xA9" + data),
       "",
       {"server encode fail", "json data parse exception 11"},
       true},
      {"code 100, empty data", ChannelResponse(""), "", {}, false},
      {"empty body", "", "", {"respone is null 1"}, true},
      {"not JSON", "<html>502</html>", "", {"json data parse exception 1"}, true},
      {"not an object", "[1,2]", "", {"json data parse exception 1"}, true},
      {"no code", R"({"data":"x"})", "", {"code is null 1"}, true},
      {"null code", R"({"code":null,"data":"x"})", "", {"code is null 1"}, true},
      {"other code", R"({"code":101,"data":"x"})", "", {"request exception 1"}, true},
      {"code as text", R"({"code":"100","data":"x"})", "", {"request exception 1"}, true},
      {"code not whole", R"({"code":100.5,"data":"x"})", "", {"request exception 1"}, true},
      {"no data", R"({"code":100})", "", {"data is null 1"}, true},
      {"data not text", R"({"code":100,"data":[]})", "", {"data is null 1"}, true},
      {"list not an array",
       ChannelListBody(R"({"domain":"a.example","ip":"1.2.3.4"})"),
       "",
       {"json data parse exception 11"},
       true},
      {"deep nesting",
       ChannelListBody(std::string(5000, '[') + std::string(5000, ']')),
       "",
       {"json data parse exception 11"},
       true},
      {"deep nesting in the body",
       std::string(100000, '['),
       "",
       {"json data parse exception 1"},
       true},
  };
  // SCOPED_TRACE names the failing case in every expectation of this pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = Decode(c.body);
    EXPECT_EQ(Entries(d.list), c.entries);
    EXPECT_EQ(d.log, c.log);
    EXPECT_EQ(d.list.failed, c.failed);
  }
}

TEST(ChannelList, EntriesMergedByDomain) {
  struct Case {
    const char* name;
    std::string list;
    std::string entries;
  } cases[] = {
      {"bad address first: one entry",
       R"([{"domain":"a.example","ip":"10.1.2.3x"},{"domain":"a.example","ip":"10.1.2.3"}])",
       "a.example 10.1.2.3;"},
      {"bad address second: both kept",
       R"([{"domain":"a.example","ip":"10.1.2.3"},{"domain":"a.example","ip":"10.1.258x"}])",
       "a.example 10.1.2.3 10.1.258x;"},
      {"loose IPv4 form creates an entry", R"([{"domain":"a.example","ip":"10.1.258"}])",
       "a.example 10.1.258;"},
      {"spaces trimmed, empty address adds nothing",
       R"([{"domain":"  a.example ","ip":" 10.1.2.3  "},{"domain":"a.example","ip":"  "},)"
       R"({"domain":"a.example"}])",
       "a.example 10.1.2.3;"},
      {"names that may not be pinned",
       R"([{"domain":"a.example\n10.6.6.6 bank.example","ip":"10.1.2.3"},)"
       R"({"domain":"a .example","ip":"10.1.2.3"},{"domain":"localhost","ip":"10.1.2.3"},)"
       R"({"domain":"x.localhost","ip":"10.1.2.3"},{"domain":"a\texample","ip":"10.1.2.3"},)"
       R"({"domain":"   ","ip":"10.1.2.3"}])",
       ""},
      {"wrong shapes skipped",
       R"([1,"a",null,[],{"domain":5,"ip":"10.1.2.3"},{"domain":"b.example","ip":7},)"
       R"({"domain":"c.example","ip":"10.1.2.3"},{"domain":"c.example","ip":{}}])",
       "c.example 10.1.2.3;"},
      {"byte-for-byte names",
       R"([{"domain":"a.example","ip":"10.1.2.3"},)"
       R"({"domain":"A.example","ip":"10.1.2.4"}])",
       "a.example 10.1.2.3;A.example 10.1.2.4;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = Decode(ChannelListBody(c.list));
    EXPECT_EQ(Entries(d.list), c.entries);
    // None of these counts as a failure: no log lines and failed stays false, even when nothing is
    // kept.
    EXPECT_TRUE(d.log.empty());
    EXPECT_FALSE(d.list.failed);
  }
}

// Builds 66 domains, the first with 67 addresses. Only 64 domains and 64 addresses per domain are
// kept, and 3 + 2 = 5 dropped items are logged.
TEST(ChannelList, OnlyTheFirst64DomainsAndAddressesAreChecked) {
  std::string list = "[";
  for (int d = 0; d < 66; ++d)
    for (int a = 0; a < (d == 0 ? 67 : 1); ++a)
      list += "{\"domain\":\"h" + std::to_string(d) + ".example\",\"ip\":\"10.0." +
              std::to_string(d) + "." + std::to_string(a + 1) + "\"},";
  // Turns the trailing comma into the closing bracket.
  list.back() = ']';
  Decoded d = Decode(ChannelListBody(list));
  ASSERT_EQ(d.list.entries.size(), 64u);
  EXPECT_EQ(d.list.entries[0].addresses.size(), 64u);
  EXPECT_EQ(d.list.entries[63].domain, "h63.example");
  EXPECT_EQ(d.log, std::vector<std::string>{"channel list over 64, ignored: 5"});
}

}  // namespace
}  // namespace vorna
