// The rules the client and the root helper share: host names, addresses,
// hosts-file lines, and the helper's requests.
#include "platform/root_helper/host_rules.h"

#include <gtest/gtest.h>

#include "platform/root_helper/helper_request.h"

namespace vorna {
namespace {

// The cases pin down the limits IsPinnableHostName keeps: a label may be 63 characters but not 64,
// and the whole name may be 253 characters but not 254 (63 + 63 + 63 + 61 plus three dots is 253).
// Empty labels, a leading or trailing dot, whitespace, '#', line feeds and non-ASCII bytes are
// refused, as are localhost in any case and names under it. A name with a line feed, once written
// as a hosts line, would add a second mapping of its own.
TEST(HostRules, PinnableHostNames) {
  struct Case {
    std::string name;
    bool pinnable;
  } cases[] = {
      {"shop.example", true},
      {"a", true},
      {"pay_gw-2.Shop.EXAMPLE", true},
      {std::string(63, 'a') + ".example", true},
      {std::string(64, 'a') + ".example", false},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
           std::string(61, 'd'),
       true},  // 253 characters
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
           std::string(62, 'd'),
       false},
      {"", false},
      {".shop.example", false},
      {"shop.example.", false},
      {"shop..example", false},
      {"shop example", false},
      {"shop.example\n10.0.0.1 bank.example", false},
      {"shop\t.example", false},
      {"shop#.example", false},
      {"商店.example", false},
      {"localhost", false},
      {"LocalHost", false},
      {"app.localhost", false},
      {"localhost.example", true},
  };
  // Each failure prints the name, so a failing case among many can be told apart.
  for (const auto& c : cases) EXPECT_EQ(IsPinnableHostName(c.name), c.pinnable) << c.name;
}

TEST(HostRules, StrictDottedQuads) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"10.1.2.3", true},   {"1.1.1.1", true},     {"255.255.255.254", true},
      {"0.0.0.1", true},    {"0.0.0.0", false},    {"255.255.255.255", false},
      {"999.1.1.1", false}, {"10.1.258", false},   {"010.1.2.3", false},
      {"10.1.2", false},    {"10.1.2.3.4", false}, {" 10.1.2.3", false},
      {"10.1.2.3 ", false}, {"10.1.2.3\n", false}, {"0x0a.1.2.3", false},
      {"10.1.2.-3", false}, {"", false},           {std::string("10.1.2.3\0", 9), false},
  };
  // The last case is nine bytes with an embedded NUL, so a parser that stopped at the NUL would
  // wrongly accept it.
  for (const auto& c : cases) EXPECT_EQ(ParseDottedQuad(c.text), c.valid) << c.text;
  in_addr address{};
  ASSERT_TRUE(ParseDottedQuad("10.1.2.3", &address));
  EXPECT_EQ(address.s_addr, htonl(0x0A010203));
}

// HostsLineMaps counts the domain only as a whole whitespace-separated field after the first
// (address) field and before any '#'. It matches without regard to case, treats tabs, trailing
// spaces and CR LF as separators, and ignores longer names that merely contain the domain.
TEST(HostRules, LineMapsDomainOnlyAsAFieldBeforeAnyComment) {
  struct Case {
    std::string line;
    bool maps;
  } cases[] = {
      {"10.0.0.1 shop.example\n", true},
      {"10.0.0.1\tother SHOP.example  \r\n", true},
      {"10.0.0.1 myshop.example.net\n", false},
      {"10.0.0.1 shop.example.net\n", false},
      {"# 10.0.0.1 shop.example\n", false},
      {"10.0.0.1 other # shop.example\n", false},
      {"10.0.0.1 other#shop.example\n", false},
      {"shop.example 10.0.0.1\n", false},  // the first field is the address
      {"\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HostsLineMaps(c.line, "shop.example"), c.maps) << c.line;
}

// One pinning scenario: the file text before, the address and domain pairs to pin, and the exact
// text expected afterwards.
struct HostsCase {
  const char* name;
  std::string before;
  std::vector<HostPin> pins;
  std::string pinned;
};

// The expectations show PinHostsText's rules. A line that maps a pinned name is kept but prefixed
// with the disabled mark, while comment lines and other names stay as they were. One "address
// domain # vorna-pin" line is appended per pin, in pin order. Trailing blank lines are dropped, a
// missing final line feed is added, and pin lines left by an earlier run are replaced rather than
// added again.
TEST(HostRules, PinAndUnpinTheHostsFile) {
  const HostsCase cases[] = {
      {"admin line disabled, comments and other names kept",
       "127.0.0.1 localhost\n# shop.example moved in May\n10.0.0.9 shop.example www\n"
       "10.0.0.8 myshop.example.net\n",
       {{"10.1.2.3", "shop.example"}},
       "127.0.0.1 localhost\n# shop.example moved in May\n#vorna-off# 10.0.0.9 shop.example www\n"
       "10.0.0.8 myshop.example.net\n10.1.2.3 shop.example # vorna-pin\n"},
      {"blank lines inside stay, a last line gets its line feed",
       "127.0.0.1 localhost\n\n\r\n\n10.0.0.8 a.example",
       {{"10.1.2.3", "shop.example"}},
       "127.0.0.1 localhost\n\n\r\n\n10.0.0.8 a.example\n10.1.2.3 shop.example # vorna-pin\n"},
      {"blank lines at the end go",
       "127.0.0.1 localhost\n\n\r\n",
       {{"10.1.2.3", "b.example"}},
       "127.0.0.1 localhost\n10.1.2.3 b.example # vorna-pin\n"},
      {"CR LF and other bytes stay, case-insensitive names",
       "10.0.0.9 Shop.Example\r\n10.0.0.7 \xC9\xCC\xB5\xEA\r\n",
       {{"10.1.2.3", "shop.example"}},
       "#vorna-off# 10.0.0.9 Shop.Example\r\n10.0.0.7 \xC9\xCC\xB5\xEA\r\n"
       "10.1.2.3 shop.example # vorna-pin\n"},
      {"a crashed run's pin line replaced",
       "127.0.0.1 localhost\n10.9.9.9 shop.example # vorna-pin\n#vorna-off# 10.0.0.9 "
       "shop.example\n",
       {{"10.1.2.3", "shop.example"}, {"10.1.2.4", "pay.example"}},
       "127.0.0.1 localhost\n#vorna-off# 10.0.0.9 shop.example\n"
       "10.1.2.3 shop.example # vorna-pin\n10.1.2.4 pay.example # vorna-pin\n"},
      {"empty file", "", {{"10.1.2.3", "shop.example"}}, "10.1.2.3 shop.example # vorna-pin\n"},
  };
  for (const auto& c : cases) {
    // Tags every failure inside the loop with the scenario's name.
    SCOPED_TRACE(c.name);
    const std::string pinned = PinHostsText(c.before, c.pins);
    EXPECT_EQ(pinned, c.pinned);
    // Pinning is idempotent, so a repeated run or a retried helper call cannot stack pin lines.
    EXPECT_EQ(PinHostsText(pinned, c.pins), pinned) << "pinning again changes nothing";
    std::vector<std::string> domains;
    for (const auto& pin : c.pins) domains.push_back(pin.domain);
    // The file's own lines come back (a crashed run's lines go as well).
    const std::string restored = UnpinHostsText(pinned, domains);
    // Unpinning is idempotent as well, and no pin line or mark may survive it. The restored text
    // is not compared with the text before pinning, because dropped blank lines, an added line
    // feed and stale pin lines do not come back.
    EXPECT_EQ(UnpinHostsText(restored, domains), restored);
    EXPECT_EQ(restored.find("vorna-pin"), std::string::npos);
    EXPECT_EQ(restored.find(kDisabledMark), std::string::npos);
  }
  // An exact round trip holds for a file that ends in a line feed and has no trailing blank lines.
  // Unpinning matches "SHOP.example" against the lowercase pin, and the CR LF comment line comes
  // through untouched.
  const std::string original = "127.0.0.1 localhost\n10.0.0.9 shop.example www\n# note\r\n";
  EXPECT_EQ(
      UnpinHostsText(PinHostsText(original, {{"10.1.2.3", "shop.example"}}), {"SHOP.example"}),
      original);
}

TEST(HostRules, LineForTwoPinnedNamesComesBackWithTheLastOne) {
  const std::string original = "10.0.0.9 a.example b.example\n";
  std::string text = PinHostsText(original, {{"10.1.1.1", "a.example"}, {"10.1.1.2", "b.example"}});
  text = UnpinHostsText(text, {"a.example"});
  EXPECT_EQ(text, "#vorna-off# 10.0.0.9 a.example b.example\n10.1.1.2 b.example # vorna-pin\n");
  EXPECT_EQ(UnpinHostsText(text, {"b.example"}), original);
}

// The cases show the accepted forms. "pin-hosts" takes one or more address and name pairs, each
// address strictly dotted and each name pinnable, with no name repeated in any case. "unpin-hosts"
// takes one or more distinct names, and "open-firewall" takes nothing. Any other first word is
// refused.
TEST(HelperRequest, AcceptsOnlyCheckedRequests) {
  struct Case {
    std::vector<std::string_view> args;
    bool accepted;
  } cases[] = {
      {{"pin-hosts", "10.1.2.3", "shop.example"}, true},
      {{"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4", "pay.example"}, true},
      {{"unpin-hosts", "shop.example", "pay.example"}, true},
      {{"open-firewall"}, true},
      {{}, false},
      {{"pin-hosts"}, false},
      {{"pin-hosts", "10.1.2.3"}, false},
      {{"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4"}, false},
      {{"pin-hosts", "010.1.2.3", "shop.example"}, false},
      {{"pin-hosts", "10.1.258", "shop.example"}, false},
      {{"pin-hosts", "0.0.0.0", "shop.example"}, false},
      {{"pin-hosts", "10.1.2.3", "shop.example\n10.6.6.6 bank.example"}, false},
      {{"pin-hosts", "10.1.2.3", "shop.example # x"}, false},
      {{"pin-hosts", "10.1.2.3", "localhost"}, false},
      {{"pin-hosts", "10.1.2.3", "a.example", "10.1.2.4", "A.EXAMPLE"}, false},
      {{"pin-hosts", "10.1.2.3", "a.example", "bad", "b.example"}, false},
      {{"unpin-hosts"}, false},
      {{"unpin-hosts", "a.example", "a.example"}, false},
      {{"open-firewall", "now"}, false},
      {{"remove-hosts", "a.example"}, false},
      {{"--help"}, false},
  };
  for (const auto& c : cases) {
    std::string reason;
    std::string shown;
    // Joins the arguments so a failure message shows the whole request.
    for (auto a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(ParseHelperRequest(c.args, reason).has_value(), c.accepted) << shown;
    // A refusal always fills in a reason and an acceptance leaves it empty.
    EXPECT_EQ(reason.empty(), c.accepted) << shown;
  }
  // The names differ, so only the count can cause a refusal: 64 pairs pass and a 65th is refused.
  // The repeated address shows duplicates are checked on names only.
  std::vector<std::string_view> many = {"pin-hosts"};
  std::vector<std::string> names;
  for (int i = 0; i < 65; ++i) names.push_back("h" + std::to_string(i) + ".example");
  for (int i = 0; i < 64; ++i) many.insert(many.end(), {"10.1.2.3", names[i]});
  std::string reason;
  EXPECT_TRUE(ParseHelperRequest(many, reason));
  many.insert(many.end(), {"10.1.2.3", names[64]});
  EXPECT_FALSE(ParseHelperRequest(many, reason));
}

}  // namespace
}  // namespace vorna
