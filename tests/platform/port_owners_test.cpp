// Port owners from /proc: real processes holding a port, and a made-up /proc
// for the rules of the list.
#include "platform/port_owners.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"
#include "udp_ports.h"

namespace vorna::test {
namespace {

TEST(PortOwners, AProcessHoldingTheUdpPortIsFoundAndATcpListenerIsNot) {
  const uint16_t port = FreeUdpPort();
  PortHolder::Sockets udp;
  udp.udp6 = HasIpv6();
  PortHolder holder("tillmate", port, udp);
  PortHolder::Sockets tcp;
  tcp.udp4 = false;
  tcp.tcp = true;
  PortHolder listener("tcpkeeper", port, tcp);
  ASSERT_TRUE(holder.Holding());
  ASSERT_TRUE(listener.Holding());
  // Both of its sockets (IPv4 and IPv6) name it once.
  EXPECT_EQ(UdpPortOwnerNames(port), std::vector<std::string>{"tillmate"});
  holder.Release();
  EXPECT_EQ(UdpPortOwnerNames(port), std::vector<std::string>{});
}

// A /proc of our own: the tables, and processes with descriptors and names.
class FakeProc {
 public:
  void Table(const std::string& name, const std::vector<std::string>& rows) {
    std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
        "retrnsmt   uid  timeout inode\n";
    for (const std::string& row : rows) text += row + "\n";
    mkdir((root_ / "net").c_str(), 0755);
    WriteFileBytes(root_ / ("net/" + name), text);
  }
  void Process(int pid, const std::string& name, const std::vector<std::string>& links) {
    const std::string folder = root_ / std::to_string(pid);
    mkdir(folder.c_str(), 0755);
    WriteFileBytes(folder + "/comm", name + "\n");
    if (links.empty()) return;  // no fd folder: another user's, as far as we can tell
    mkdir((folder + "/fd").c_str(), 0755);
    int fd = 3;
    for (const std::string& link : links)
      symlink(link.c_str(), (folder + "/fd/" + std::to_string(fd++)).c_str());
  }
  std::string Root() const {
    std::string root = root_.Path();
    root.pop_back();
    return root;
  }

 private:
  TempDir root_;
};

std::string Row(const std::string& local, const std::string& inode) {
  return "  0: " + local + " 00000000:0000 07 00000000:00000000 00:00000000 00000000     0  0 " +
         inode + " 2 0000000000000000 0";
}

TEST(PortOwners, ListRulesOnAFakeProc) {
  FakeProc proc;
  // Port 53526 is D116.
  proc.Table("udp", {Row("00000000:D116", "111"), Row("0100007F:D117", "999"),
                     Row("0100007F:D116", "0"), "garbage row"});
  proc.Table("udp6", {Row("00000000000000000000000000000000:D116", "222")});
  proc.Table("tcp", {Row("00000000:D116", "333")});
  proc.Process(10, "till", {"socket:[111]", "/dev/null"});
  proc.Process(9, "tillmate", {"socket:[222]"});
  proc.Process(11, "till", {"socket:[111]"});   // the same name again: listed once
  proc.Process(12, "tcpd", {"socket:[333]"});   // TCP does not count
  proc.Process(13, "other", {"socket:[999]"});  // another port
  proc.Process(8, "hidden", {});                // its descriptors cannot be read
  EXPECT_EQ(UdpPortOwnerNames(53526, proc.Root()), (std::vector<std::string>{"tillmate", "till"}));
  EXPECT_EQ(UdpPortOwnerNames(53527, proc.Root()), std::vector<std::string>{"other"});
  EXPECT_EQ(UdpPortOwnerNames(1, proc.Root()), std::vector<std::string>{});
}

TEST(PortOwners, ANameIsKeptOutOnlyWhenThatExactNameIsListed) {
  struct Case {
    std::vector<std::string> listed;
    std::string name;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"tillmate"}, "till", {"tillmate", "till"}},
      {{"till"}, "tillmate", {"till", "tillmate"}},
      {{"QQ", "till"}, "till", {"QQ", "till"}},
      {{}, "QQ", {"QQ"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.listed;
    AddOwnerName(names, c.name);
    EXPECT_EQ(names, c.after) << c.name;
  }
  // One name per line, broken bytes replaced.
  EXPECT_EQ(OwnerListText({"QQ", "bad\xff"}), "QQ\nbad\xEF\xBF\xBD\n");
}

}  // namespace
}  // namespace vorna::test
