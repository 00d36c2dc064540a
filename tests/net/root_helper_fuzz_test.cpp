// The root helper's fuzz entry over seeds and their mutations in every build.
#include <gtest/gtest.h>

#include "fuzz_mutations.h"

namespace vorna {
namespace {

// Input lays out bytes the way the fuzz entry splits them: hosts text, two NUL bytes, then the
// arguments joined by single NULs, so hosts "h" with {"a", "b"} gives "h\0\0a\0b"; with no
// arguments the input ends right after the two NULs, and the entry then reads one empty argument.
std::string Input(const std::string& hosts, const std::vector<std::string>& args) {
  std::string input = hosts + std::string(2, '\0');
  for (size_t i = 0; i < args.size(); ++i) input += (i ? std::string(1, '\0') : "") + args[i];
  return input;
}

TEST(RootHelperFuzz, RequestsAndHostsLinesKeepTheirPromises) {
  const std::string hosts =
      "127.0.0.1 localhost\n# shop.example\n10.0.0.9 shop.example www\r\n10.0.0.8 "
      "myshop.example.net\n\n";
  // The hosts text mixes a comment naming shop.example, a CRLF line, a name that only ends like
  // shop.example and a trailing blank line; the seeds pin over it, unpin lines carrying both
  // marks, differ only in case, put a leading zero and a newline in arguments, ask for the
  // firewall and unpin one name twice in two cases.
  std::vector<std::string> seeds = {
      Input(hosts, {"pin-hosts", "10.1.2.3", "shop.example", "10.1.2.4", "www"}),
      Input(hosts + "10.9.9.9 shop.example # vorna-pin\n#vorna-off# 10.0.0.9 shop.example\n",
            {"unpin-hosts", "shop.example"}),
      Input("10.0.0.9 SHOP.example", {"pin-hosts", "10.1.2.3", "shop.example"}),
      Input("", {"pin-hosts", "010.1.2.3", "shop.example\n1.2.3.4 x"}),
      Input(hosts, {"open-firewall"}),
      Input(hosts, {"unpin-hosts", "a.example", "A.EXAMPLE"}),
  };
  // The lone NUL lets mutations move the hosts/arguments split and argument boundaries; the two
  // mark tokens let hosts text carry the helper's own marks, which makes the entry skip its
  // pin-then-unpin comparison.
  const std::vector<std::string> tokens = {std::string(1, '\0'),
                                           "pin-hosts",
                                           "unpin-hosts",
                                           "open-firewall",
                                           "10.1.2.3",
                                           "0.0.0.0",
                                           "255.255.255.255",
                                           ".",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\r\n",
                                           "#",
                                           "# vorna-pin",
                                           "#vorna-off# ",
                                           "localhost",
                                           "shop.example",
                                           "SHOP.EXAMPLE",
                                           "www"};
  // A broken promise aborts inside the entry itself, so this expectation only asks that the run
  // reports a count above zero.
  EXPECT_GT(test::RunFuzzEntry(seeds, tokens, 20000, 10), 0);
}

}  // namespace
}  // namespace vorna
