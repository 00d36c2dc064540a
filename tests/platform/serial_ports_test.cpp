// COM names for udev's tty devices and the lab's virtual ports, port names,
// and the lab entries the client trusts.
#include "platform/serial_ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pty_scale.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// Builds a TtyDevice that has a parent device, with its node under /dev and the adapter driver
// ftdi_sio by default. The cases show how the type field decides: a ttyS counts only with a type
// such as "4", while "0" and the empty default leave it out. Adapters such as ttyUSB and ttyACM
// are named with the empty type.
TtyDevice Real(const std::string& sysname, const std::string& type = "",
               const std::string& driver = "ftdi_sio") {
  return {sysname, "/dev/" + sysname, driver, type, true};
}

// Builds a lab entry whose node lies under /dev/pts and which asks for COM number com. Pid 1 and
// the empty map only fill the fields, since NameComPorts does no check on whether the process is
// alive.
LabSerialEntry Lab(const std::string& name, int com) {
  return {name, "/dev/pts/" + name, "pl2303", com, 1, {}};
}

// "COM3=/dev/ttyUSB0" for each port, in order.
std::vector<std::string> Named(const std::vector<ComPort>& ports) {
  // Flattens each port to one "COMn=node" string, so a failed EXPECT_EQ prints the whole naming
  // side by side.
  std::vector<std::string> names;
  for (const ComPort& port : ports) names.push_back(port.Name() + "=" + port.devnode);
  return names;
}

// A ttyS keeps a number fixed by its node, so ttyS0 is COM1 and ttyS2 is COM3. Adapters fill the
// free numbers upward from COM3, ttyACM before ttyUSB, and ttyUSB0, 2, 10 in that order rather
// than string order. The result comes out sorted by COM number. Lab ports keep the number they ask
// for; one that clashes with a real port or asks for 0 gets the next number above the real ones.
TEST(ComNames, RealPortsThenLabPorts) {
  struct Case {
    const char* what;
    std::vector<TtyDevice> ttys;
    std::vector<LabSerialEntry> lab;
    std::vector<std::string> names;
  } cases[] = {
      {"nothing present", {}, {}, {}},
      {"a ttyS of type 0 is a placeholder",
       {Real("ttyS0", "4"), Real("ttyS1", "0"), Real("ttyS3")},
       {},
       {"COM1=/dev/ttyS0"}},
      {"consoles and pseudo-terminals have no parent",
       {{"tty1", "/dev/tty1", "", "", false}, {"ttyUSB0", "/dev/ttyUSB0", "", "", false}},
       {},
       {}},
      {"adapters take free numbers from COM3, node numbers compared as numbers",
       {Real("ttyUSB10"), Real("ttyUSB0"), Real("ttyS2", "4"), Real("ttyUSB2"), Real("ttyACM0")},
       {},
       {"COM3=/dev/ttyS2", "COM4=/dev/ttyACM0", "COM5=/dev/ttyUSB0", "COM6=/dev/ttyUSB2",
        "COM7=/dev/ttyUSB10"}},
      {"a built-in port above COM3 is skipped by the adapters",
       {Real("ttyS3", "4"), Real("ttyUSB0"), Real("ttyUSB1")},
       {},
       {"COM3=/dev/ttyUSB0", "COM4=/dev/ttyS3", "COM5=/dev/ttyUSB1"}},
      {"lab ports keep their numbers, after the real ones",
       {Real("ttyS0", "4")},
       {Lab("b", 3), Lab("a", 5)},
       {"COM1=/dev/ttyS0", "COM3=/dev/pts/b", "COM5=/dev/pts/a"}},
      {"stopping one lab scale renames no other",
       {},
       {Lab("a", 3), Lab("c", 5)},
       {"COM3=/dev/pts/a", "COM5=/dev/pts/c"}},
      {"a lab port whose number a real port took moves above all real ports",
       {Real("ttyS0", "4"), Real("ttyUSB0"), Real("ttyUSB1")},
       {Lab("a", 4), Lab("b", 6)},
       {"COM1=/dev/ttyS0", "COM3=/dev/ttyUSB0", "COM4=/dev/ttyUSB1", "COM5=/dev/pts/a",
        "COM6=/dev/pts/b"}},
      {"a lab port without a usable number gets one too",
       {},
       {Lab("a", 0), Lab("b", 3)},
       {"COM3=/dev/pts/b", "COM4=/dev/pts/a"}},
  };
  // Streaming the case description names the failing case in the output.
  for (const Case& c : cases) EXPECT_EQ(Named(NameComPorts(c.ttys, c.lab)), c.names) << c.what;
}

TEST(ComNames, PortNamesAndWhatIsNotOne) {
  struct Case {
    const char* name;
    std::optional<int> number;
  } cases[] = {
      {"COM3", 3},       {"com3", 3},         {"\\\\.\\COM3", 3}, {"\\\\.\\Com3", 3}, {"COM10", 10},
      {"COM9999", 9999}, {"COM03", {}},       {"COM", {}},        {"COMx", {}},       {"COM3 ", {}},
      {" COM3", {}},     {"COM/../x", {}},    {"COM-3", {}},      {"COM+3", {}},      {"COM0", {}},
      {"COM10000", {}},  {"\\\\?\\COM3", {}}, {"\\\\.\\", {}},    {"LPT1", {}},       {"", {}},
  };
  // The name is printed in quotes so a stray leading or trailing space shows in the failure
  // message.
  for (const Case& c : cases) EXPECT_EQ(ParseComName(c.name), c.number) << "\"" << c.name << "\"";
}

TEST(ComNames, LowestFreeNumberFromCom3) {
  // With nothing taken the answer is 3, so COM1 and COM2 are not handed out even when free.
  EXPECT_EQ(LowestFreeComNumber({}), 3);
  // With 1, 3 and 5 taken, the search starts at 3, finds it taken and settles on 4.
  EXPECT_EQ(LowestFreeComNumber({{1, "", "", ""}, {3, "", "", ""}, {5, "", "", ""}}), 4);
}

// Runs against this machine's own devices. It checks only that reading works and that each named
// port has a number of at least 1 and a node starting with /dev/.
TEST(ComNames, ThisMachinesTtysCanBeRead) {
  std::vector<TtyDevice> ttys;
  ASSERT_TRUE(ReadTtyDevices(ttys));
  for (const ComPort& port : NameComPorts(ttys, {})) {
    EXPECT_GE(port.number, 1);
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
    EXPECT_EQ(port.devnode.rfind("/dev/", 0), 0u) << port.devnode;
  }
}

// Points VORNA_DEVICE_LAB at a fresh temporary folder, so DeviceLabSerialFolder resolves inside
// it. TearDown removes the variable so later tests see no lab.
class LabSerialPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORNA_DEVICE_LAB", (dir_ / "lab").c_str(), 1);
    std::filesystem::create_directories(DeviceLabSerialFolder());
  }
  void TearDown() override { unsetenv("VORNA_DEVICE_LAB"); }
  void Write(const std::string& name, const std::string& text) {
    // The name is appended straight to DeviceLabSerialFolder(), which relies on that folder path
    // ending in a separator.
    test::WriteFileBytes(DeviceLabSerialFolder() + name, text);
  }
  test::TempDir dir_;
};

// Only "scale" may come back. nopid has no pid line, badpid has a negative pid, the dotted name
// and the dot file are skipped by name, and huge exceeds the size the reader takes. A FIFO opened
// for reading would block until a writer came, so if the reader opened it this test would hang
// instead of failing.
TEST_F(LabSerialPortsTest, EntriesRoundTripAndBrokenOnesAreSkipped) {
  // The fields in order are name, node, driver, COM number, pid and extra key/value pairs; the
  // weight pair checks that extra keys survive formatting and reading.
  LabSerialEntry entry{"scale", "/dev/pts/7", "pl2303", 4, 1234, {{"weight", "1.250"}}};
  Write("scale", FormatLabSerialEntry(entry));
  Write("nopid", "node=/dev/pts/1\ndriver=x\ncom=3\n");
  Write("badpid", "node=/dev/pts/1\ndriver=x\ncom=3\npid=-1\n");
  Write("scale.Ab12cd", FormatLabSerialEntry(entry));  // a sibling being written
  Write(".hidden", FormatLabSerialEntry(entry));
  Write("huge", FormatLabSerialEntry(entry) + std::string(8192, '#'));
  ASSERT_EQ(mkfifo((DeviceLabSerialFolder() + "fifo").c_str(), 0644), 0);  // never waited on

  std::vector<LabSerialEntry> entries = ReadLabSerialEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "scale");
  EXPECT_EQ(entries[0].devnode, "/dev/pts/7");
  EXPECT_EQ(entries[0].driver, "pl2303");
  EXPECT_EQ(entries[0].com, 4);
  EXPECT_EQ(entries[0].pid, 1234);
  EXPECT_EQ(entries[0].more, (std::map<std::string, std::string>{{"weight", "1.250"}}));
}

TEST_F(LabSerialPortsTest, OnlyLiveScalesAreListedAfterTheRealPorts) {
  std::string error;
  std::optional<lab::PseudoTerminal> pty = lab::OpenScaleTerminal(error);
  ASSERT_TRUE(pty) << error;
  // A child that exits and is then reaped leaves a pid that no longer names any process.
  pid_t exited = fork();
  if (exited == 0) _exit(0);
  waitpid(exited, nullptr, 0);
  // This child is not reaped until the end, so its pid still exists as a zombie when the ports are
  // listed.
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  const std::string regularFile = dir_ / "not-a-device";
  test::WriteFileBytes(regularFile, "");

  // Each entry differs from a working one in a single respect. live uses this test's pid and the
  // open pseudo-terminal; the others use a reaped pid, a regular file, /dev/null or a zombie pid.
  // Only live must be listed.
  Write("live", FormatLabSerialEntry({"live", pty->slavePath, "ftdi_sio", 9000, getpid(), {}}));
  Write("exited", FormatLabSerialEntry({"exited", pty->slavePath, "ftdi_sio", 7, exited, {}}));
  Write("plainfile", FormatLabSerialEntry({"plainfile", regularFile, "ftdi_sio", 8, getpid(), {}}));
  Write("nulldevice",
        FormatLabSerialEntry({"nulldevice", "/dev/null", "ftdi_sio", 10, getpid(), {}}));
  usleep(100 * 1000);  // let the zombie exit
  Write("zombie", FormatLabSerialEntry({"zombie", pty->slavePath, "ftdi_sio", 9, zombie, {}}));

  // This reads the real devices and the lab folder together, so real ports come first and the lab
  // port comes after them.
  std::optional<std::vector<ComPort>> ports = EnumerateComPorts();
  ASSERT_TRUE(ports);
  ASSERT_FALSE(ports->empty());
  const ComPort& last = ports->back();
  EXPECT_EQ(last.labName, "live");
  EXPECT_EQ(last.devnode, pty->slavePath);
  // 9000 stays because no real port can hold a number that high, so the lab entry keeps the number
  // it asked for.
  EXPECT_EQ(last.Name(), "COM9000");  // a number no real port has
  for (size_t i = 0; i + 1 < ports->size(); ++i) EXPECT_EQ((*ports)[i].labName, "") << i;
  // Reaps the zombie and closes the master side so the test leaves no child process or open
  // descriptor behind.
  waitpid(zombie, nullptr, 0);
  close(pty->master);
}

}  // namespace
}  // namespace vorna
