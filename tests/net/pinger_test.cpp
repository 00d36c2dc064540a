// Pinger: one received message classified (pure), and whole runs in the
// test's own network namespaces, raw as root and datagram as "nobody".
#include "net/pinger.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "net_sandbox.h"
#include "program_dir_test.h"

namespace vorna {
namespace {

// inet_pton's result is not checked; bad text gives the zero address.
in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

// An echo reply (ICMP part), optionally behind a 20-byte IP header.
std::vector<uint8_t> Reply(uint8_t type, uint8_t id0, uint8_t seq0, bool ipHeader,
                           size_t icmpSize = 12) {
  std::vector<uint8_t> icmp(icmpSize, 0);
  icmp[0] = type;
  // Only the first byte of the identifier and of the sequence varies between cases; the second
  // bytes are fixed at 0x12 and 0x34, as in the expectation below.
  if (icmpSize >= 8) {
    icmp[4] = id0;
    icmp[5] = 0x12;
    icmp[6] = seq0;
    icmp[7] = 0x34;
  }
  // A byte of 7 here is what the classifier must report as the send time.
  if (icmpSize >= 12) icmp[8] = 7;  // send time 7
  if (!ipHeader) return icmp;
  std::vector<uint8_t> packet(20, 0);
  // 0x45 means IPv4 with a header of 5 four-byte words, that is 20 bytes.
  packet[0] = 0x45;
  packet.insert(packet.end(), icmp.begin(), icmp.end());
  return packet;
}

// A raw socket hands over the IP header in front of the ICMP part, while a datagram socket hands
// over the ICMP part alone. A malformed message ends the round (kEndRound). A well-formed reply of
// another type, identifier, sequence or source is ignored (kIgnore).
TEST(EchoMessage, Classified) {
  EchoExpectation raw;
  raw.kind = EchoSocketKind::kRaw;
  raw.target = Address("10.78.0.1");
  raw.identifier[0] = 0xAB;
  raw.identifier[1] = 0x12;
  raw.sequence[0] = 0xCD;
  raw.sequence[1] = 0x34;
  EchoExpectation datagram = raw;
  datagram.kind = EchoSocketKind::kDatagram;
  const in_addr target = raw.target, other = Address("10.78.0.2");
  std::vector<uint8_t> shortHeader = Reply(0, 0xAB, 0xCD, true);
  // A header length of 24 leaves only 8 ICMP bytes of 32, under the 12 a reply needs.
  shortHeader[0] = 0x46;  // a 24-byte IP header, but only 32 bytes in all
  struct Case {
    const char* name;
    const EchoExpectation& expect;
    std::vector<uint8_t> message;
    in_addr source;
    EchoVerdict::Action action;
    std::string log;
  } cases[] = {
      {"raw reply", raw, Reply(0, 0xAB, 0xCD, true), target, EchoVerdict::kCount, ""},
      {"raw, 20 bytes", raw, std::vector<uint8_t>(20, 0x45), target, EchoVerdict::kEndRound, ""},
      {"raw, short of its header", raw, shortHeader, target, EchoVerdict::kEndRound,
       "too few bytes,ip header length:24"},
      {"raw, echo request", raw, Reply(8, 0xAB, 0xCD, true), target, EchoVerdict::kIgnore, ""},
      {"raw, other identifier", raw, Reply(0, 0xAC, 0xCD, true), target, EchoVerdict::kIgnore, ""},
      {"raw, other sequence", raw, Reply(0, 0xAB, 0xCE, true), target, EchoVerdict::kIgnore, ""},
      {"raw, other source", raw, Reply(0, 0xAB, 0xCD, true), other, EchoVerdict::kIgnore, ""},
      {"datagram reply", datagram, Reply(0, 0xAB, 0xCD, false), target, EchoVerdict::kCount, ""},
      {"datagram, 20 bytes count", datagram, Reply(0, 0xAB, 0xCD, false, 20), target,
       EchoVerdict::kCount, ""},
      {"datagram, under 12 bytes", datagram, Reply(0, 0xAB, 0xCD, false, 11), target,
       EchoVerdict::kEndRound, ""},
      {"datagram, other type", datagram, Reply(3, 0xAB, 0xCD, false), target, EchoVerdict::kIgnore,
       ""},
      {"datagram, other source", datagram, Reply(0, 0xAB, 0xCD, false), other, EchoVerdict::kIgnore,
       ""},
  };
  for (const auto& c : cases) {
    EchoVerdict verdict =
        ClassifyEchoMessage(c.message.data(), c.message.size(), c.source, c.expect);
    EXPECT_EQ(verdict.action, c.action) << c.name;
    EXPECT_EQ(verdict.log, c.log) << c.name;
    // The send time is meaningful only for replies that are counted.
    if (verdict.action == EchoVerdict::kCount) {
      EXPECT_EQ(verdict.sendTime, 7u) << c.name;
    }
  }
}

// The 16-bit words 0x0800, 0x0000, 0x1234 and 0x0001 sum to 0x1A35, whose complement 0xE5CA is
// expected in memory as E5 then CA. Checking bytes rather than the integer makes the test hold on
// either byte order.
TEST(EchoMessage, ChecksumOfAnEchoRequest) {
  // Type 8, identifier 0x1234, sequence 1, send time 0: RFC 1071 by hand.
  const uint8_t request[12] = {8, 0, 0, 0, 0x12, 0x34, 0, 1, 0, 0, 0, 0};
  const uint16_t sum = InternetChecksum(request, sizeof(request));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sum);
  EXPECT_EQ(bytes[0], 0xE5);
  EXPECT_EQ(bytes[1], 0xCA);
}

// ProgramDirTest supplies dir_ and the log that SoftwareLog reads.
class PingerTest : public test::ProgramDirTest {};

TEST_F(PingerTest, InvalidAddressesOpenNoSocket) {
  for (const char* text : {"0.0.0.0", "999.1.1.1", "10.1.258", "255.255.255.255", "010.1.2.3"}) {
    // The arguments are address, echoes, pause and timeout, in PingOnce's order.
    Pinger pinger(text, 2, 0, 100);
    EXPECT_FALSE(pinger.Run()) << text;
    // An empty SocketKind shows that no socket was opened for a refused address.
    EXPECT_FALSE(pinger.SocketKind()) << text;
  }
  EXPECT_NE(SoftwareLog().find("无效IP地址"), std::string::npos);
}

// "nobody" may use the datagram socket in this network namespace.
void AllowDatagramEcho(const std::string& range = "0 2147483647") {
  // Writes a group id range that may open datagram echo sockets. "1 0" has its low end above its
  // high end, so no group may.
  ASSERT_TRUE(test::Shell("echo '" + range + "' > /proc/sys/net/ipv4/ping_group_range"));
}

struct PingRun {
  bool answered = false;
  int replies = 0, total = 0;
  std::optional<EchoSocketKind> kind;
};

// Runs a single Pinger to completion and copies out everything the tests check.
PingRun PingOnce(const char* address, int echoes, int pause, int timeout) {
  Pinger pinger(address, echoes, pause, timeout);
  PingRun run;
  run.answered = pinger.Run();
  run.replies = pinger.Replies();
  run.total = pinger.Total();
  run.kind = pinger.SocketKind();
  return run;
}

// The same run as "nobody", through the datagram socket; the outcome comes
// back as replies * 10 + (answered) with 255 for the wrong socket kind.
PingRun PingAsNobody(const char* address, int echoes, int pause, int timeout) {
  // Only one int comes back, so the run is packed into it: 4 replies and an answer give 41, and
  // 255 marks the wrong socket kind. Total is not carried back.
  int code = test::RunAsNobody([&] {
    PingRun run = PingOnce(address, echoes, pause, timeout);
    if (run.kind != EchoSocketKind::kDatagram) return 255;
    return run.replies * 10 + (run.answered ? 1 : 0);
  });
  PingRun run;
  // 41 unpacks as 41 / 10 = 4 replies and 41 % 10 = 1, so answered.
  run.kind = code == 255 ? std::nullopt : std::optional(EchoSocketKind::kDatagram);
  run.replies = code / 10;
  run.answered = code % 10 == 1;
  return run;
}

TEST_F(PingerTest, LoopbackAnswersRawAndDatagram) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    // The raw run needs root, while the datagram run as "nobody" needs the group range opened
    // here.
    AllowDatagramEcho();
    PingRun raw = PingOnce("127.0.0.1", 4, 0, 1000);
    EXPECT_TRUE(raw.answered);
    EXPECT_EQ(raw.replies, 4);
    EXPECT_EQ(raw.kind, EchoSocketKind::kRaw);
    PingRun datagram = PingAsNobody("127.0.0.1", 4, 0, 1000);
    EXPECT_TRUE(datagram.answered);
    EXPECT_EQ(datagram.replies, 4);
    EXPECT_EQ(datagram.kind, EchoSocketKind::kDatagram);
  });
}

TEST_F(PingerTest, ScriptedHostsOnBothSockets) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    AllowDatagramEcho();
    test::PeerNamespace peer;
    ASSERT_TRUE(peer.Ready());
    test::EchoResponder responder(peer);
    ASSERT_TRUE(responder.Running());
    using Script = test::EchoResponder::Script;
    auto script = [](std::vector<bool> answers, bool answerRest, int delayMs, bool otherSequence,
                     std::string from) {
      Script s;
      s.answers = std::move(answers);
      s.answerRest = answerRest;
      s.delayMs = delayMs;
      s.otherSequence = otherSequence;
      s.from = std::move(from);
      return s;
    };
    struct Case {
      const char* name;
      const char* address;
      std::optional<Script> script;  // none: silent
      int replies;
    } cases[] = {
        {"silent host", "10.78.1.1", std::nullopt, 0},
        {"only the second of 4 echoes", "10.78.1.2", script({false, true}, false, 0, false, ""), 1},
        {"another sequence", "10.78.1.3", script({}, true, 0, true, ""), 0},
        {"another address", "10.78.1.4", script({}, true, 0, false, "10.78.9.9"), 0},
        {"all four, late", "10.78.1.5", script({}, true, 30, false, ""), 4},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The script is set again before each of the two runs, so both sockets must reach the same
      // count.
      if (c.script) responder.Answer(c.address, *c.script);
      PingRun raw = PingOnce(c.address, 4, 0, 150);
      EXPECT_EQ(raw.replies, c.replies);
      // answered needs only one reply: the host that answers just the second echo still counts as
      // answered.
      EXPECT_EQ(raw.answered, c.replies > 0);
      if (c.script) responder.Answer(c.address, *c.script);
      PingRun datagram = PingAsNobody(c.address, 4, 0, 150);
      EXPECT_EQ(datagram.kind, EchoSocketKind::kDatagram);
      EXPECT_EQ(datagram.replies, c.replies);
      // Four echoes each delayed 30 ms must take at least 120 in total. Staying under 600 shows
      // that no echo waited out its 150 timeout.
      if (std::string(c.name) == "all four, late") {
        EXPECT_GE(raw.total, 4 * 30);
        EXPECT_LT(raw.total, 4 * 150);
      }
    }
  });
}

// Eight raw runs share the loopback, so each socket also sees the others' replies. Each must still
// count exactly its own 4, which only holds if foreign identifiers and sequences are ignored.
TEST_F(PingerTest, EightRunsAtOnceCountOnlyTheirOwnReplies) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([] {
    std::vector<PingRun> runs(8);
    std::vector<std::thread> threads;
    for (auto& run : runs)
      threads.emplace_back([&run] { run = PingOnce("127.0.0.1", 4, 20, 1000); });
    for (auto& t : threads) t.join();
    for (const auto& run : runs) {
      EXPECT_EQ(run.kind, EchoSocketKind::kRaw);
      EXPECT_EQ(run.replies, 4);
    }
  });
}

TEST_F(PingerTest, NoSocketWithoutRawRightsOrPingGroup) {
  VORNA_SKIP_WITHOUT_NAMESPACES();
  test::RunInPrivateNamespaces([this] {
    // With the empty range and no raw rights, "nobody" can open neither kind of socket.
    AllowDatagramEcho("1 0");
    // "nobody" writes the log here, as in a portable folder.
    chmod(dir_.Path().c_str(), 0777);
    // Opening the folder and the log lets "nobody" append the failure line the test then looks
    // for.
    chmod((dir_ / "log").c_str(), 0777);
    PingRun run = PingAsNobody("127.0.0.1", 2, 0, 200);
    EXPECT_FALSE(run.kind);
    EXPECT_FALSE(run.answered);
    EXPECT_NE(SoftwareLog().find("ping Ip时，创建socket失败 \r\n"
                                 "net.ipv4.ping_group_range excludes this user\r\n"),
              std::string::npos)
        << SoftwareLog();
  });
}

}  // namespace
}  // namespace vorna
