// The page's COM port lookups over a given set of ports.
#include "devices/serial/com_ports.h"

#include <gtest/gtest.h>

#include "program_dir_test.h"

namespace vorna {
namespace {

// An enumerator that returns a copy of `ports` on every call. The lambda holds its own copy, so it
// outlives the caller's vector, and each lookup below enumerates afresh.
ComPortEnumerator Present(std::vector<ComPort> ports) {
  return [ports] { return std::optional<std::vector<ComPort>>(ports); };
}

// An empty optional stands for a failed enumeration, which is not the same as Present({}), an
// enumeration that found no ports.
const ComPortEnumerator kFailing = [] { return std::optional<std::vector<ComPort>>(); };

// The COM numbers are not contiguous, so a name must come from each port's number and not from its
// place in the list.
const std::vector<ComPort> kPorts = {
    {1, "/dev/ttyS0", "serial8250", ""},     {3, "/dev/ttyACM0", "cdc_acm", ""},
    {4, "/dev/ttyUSB0", "PL2303", ""},       {5, "/dev/ttyUSB1", "ftdi_sio", ""},
    {10, "/dev/pts/3", "ftdi_sio", "scale"},
};

TEST(ComPorts, NamesInOrderAndTheScaleAdapter) {
  // COM10 comes after COM5, in the order given, not in text order.
  EXPECT_EQ(ListComPorts(Present(kPorts)),
            (std::vector<std::string>{"COM1", "COM3", "COM4", "COM5", "COM10"}));
  // The CDC modem is passed over; the driver's case does not matter.
  EXPECT_EQ(FindScalePort(Present(kPorts)), "\\\\.\\COM4");
  // Dropping the PL2303 port leaves the ftdi_sio one at COM5. Without either adapter there is no
  // scale port, and the empty string means "none".
  EXPECT_EQ(FindScalePort(Present({kPorts[0], kPorts[1], kPorts[3]})), "\\\\.\\COM5");
  EXPECT_EQ(FindScalePort(Present({kPorts[0], kPorts[1]})), "");
  EXPECT_EQ(ListComPorts(Present({})), std::vector<std::string>{});
  EXPECT_EQ(FindScalePort(Present({})), "");
}

// Only an exact "COMn" or "\\.\COMn" naming a listed number resolves, with the letters in either
// case. A leading zero, a trailing space, a missing or non-digit number, a path, or the node
// itself all give "".
TEST(ComPorts, NamesReachTheirNodesAndNothingElseIsOpened) {
  struct Case {
    const char* name;
    const char* node;
  } cases[] = {
      {"COM4", "/dev/ttyUSB0"},
      {"com4", "/dev/ttyUSB0"},
      {"\\\\.\\COM4", "/dev/ttyUSB0"},
      {"COM10", "/dev/pts/3"},
      {"\\\\.\\COM10", "/dev/pts/3"},
      {"COM2", ""},
      {"COM04", ""},
      {"COM", ""},
      {"COMx", ""},
      {"COM4 ", ""},
      {"COM/../x", ""},
      {"/dev/ttyUSB0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ComPortNode(c.name, Present(kPorts)), c.node) << c.name;
}

class ComPortsLogTest : public test::ProgramDirTest {};

TEST_F(ComPortsLogTest, AFailedEnumerationIsLoggedAndGivesNothing) {
  EXPECT_EQ(ListComPorts(kFailing), std::vector<std::string>{});
  EXPECT_NE(SoftwareLog().find("获取设备信息句柄失败"), std::string::npos);
  // The log's size in bytes before the next call, so the test can check that FindScalePort adds to
  // the log.
  const size_t lines = SoftwareLog().size();
  EXPECT_EQ(FindScalePort(kFailing), "");
  EXPECT_GT(SoftwareLog().size(), lines) << "findScalePort logs its failure too";
  // Opening a port is retried by the scale thread: a state, never a log line.
  const size_t before = SoftwareLog().size();
  // With the same failing enumeration, ComPortNode gives "" and must leave the log exactly as long
  // as before.
  EXPECT_EQ(ComPortNode("COM3", kFailing), "");
  EXPECT_EQ(SoftwareLog().size(), before);
}

}  // namespace
}  // namespace vorna
