// The scale and the COM ports from the page of the real client, driven
// through virtual scales that vorna-lab runs in the client's device lab.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "client_harness.h"
#include "eval_page.h"
#include "platform/serial_ports.h"

namespace vorna::test {
namespace {

class ScaleClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.WriteDeployment(page_.Origin());
    previousLab_ = getenv("VORNA_DEVICE_LAB") ? getenv("VORNA_DEVICE_LAB") : "";
    setenv("VORNA_DEVICE_LAB", client_.DeviceLab().c_str(), 1);
  }
  void TearDown() override {
    client_.Kill();
    for (const LabSerialEntry& entry : ReadLabSerialEntries()) Lab("scale stop " + entry.name);
    if (previousLab_.empty())
      unsetenv("VORNA_DEVICE_LAB");
    else
      setenv("VORNA_DEVICE_LAB", previousLab_.c_str(), 1);
  }

  // vorna-lab in the client's lab; its standard output.
  std::string Lab(const std::string& args) {
    std::string out = CommandOutput(client_.ProgramDir() + "vorna-lab " + args + " 2>&1");
    return out;
  }
  // Starts a scale; gives its COM name.
  std::string StartScale(const std::string& args) {
    std::istringstream line(Lab("scale start " + args));
    std::string com;
    line >> com;
    EXPECT_EQ(com.rfind("COM", 0), 0u) << com;
    return com;
  }

  std::string Eval(const std::string& expression) {
    return page_.Eval(expression).value_or("(no answer)");
  }
  // Polls getElectronicWeigherInfo until it gives `expected` (as JSON).
  std::string PollScale(const std::string& argument, const std::string& expected,
                        double seconds = 10) {
    const std::string call = "app.getElectronicWeigherInfo(" + argument + ")";
    std::string result = Eval(call);
    WaitFor(
        [&] {
          result = Eval(call);
          return result == expected;
        },
        seconds);
    return result;
  }
  static std::string Reading(int state, const std::string& weight, const std::string& price,
                             const std::string& total) {
    return "{\"state\":" + std::to_string(state) + ",\"weight\":\"" + weight + "\",\"price\":\"" +
           price + "\",\"total\":\"" + total + "\"}";
  }

  EvalPage page_;
  ClientHarness client_;
  std::string previousLab_;
};

TEST_F(ScaleClientTest, ScalesOfTheLabFromThePage) {
  const std::string other = StartScale("other --driver other --weight 2 --price 3");
  const std::string adapter = StartScale("adapter --driver pl2303 --weight 1.234 --price 12.5");
  const std::string lower = other.substr(0, 3) == "COM" ? "com" + other.substr(3) : other;
  client_.Start();
  ASSERT_EQ(page_.Eval("typeof app", 60).value_or(""), "\"object\"") << "the page did not load";

  const std::string ports = Eval("app.getAllComPort()");
  EXPECT_NE(ports.find("\"" + other + "\""), std::string::npos) << ports;
  EXPECT_NE(ports.find("\"" + adapter + "\""), std::string::npos) << ports;

  // No argument: the pl2303 adapter's port, after the thread's first report.
  EXPECT_EQ(Eval("app.getElectronicWeigherInfo().state"), "4");
  EXPECT_EQ(PollScale("", Reading(0, "1.234", "12.50", "15.43")),
            Reading(0, "1.234", "12.50", "15.43"));
  // The page names the other port, in any case.
  EXPECT_EQ(PollScale("'" + other + "'", Reading(0, "2.000", "3.00", "6.00")),
            Reading(0, "2.000", "3.00", "6.00"));
  EXPECT_EQ(Eval("app.getElectronicWeigherInfo('" + lower + "')"),
            Reading(0, "2.000", "3.00", "6.00"));
  // "\\.\COMn" does not begin with COM: for the page it names no port, so the adapter's again.
  EXPECT_EQ(PollScale("'\\\\\\\\.\\\\" + other + "'", Reading(0, "1.234", "12.50", "15.43")),
            Reading(0, "1.234", "12.50", "15.43"));

  Lab("scale set adapter --weight 0.5");
  EXPECT_EQ(PollScale("", Reading(0, "0.500", "12.50", "6.25")),
            Reading(0, "0.500", "12.50", "6.25"));
  Lab("scale noise adapter");
  EXPECT_EQ(PollScale("", Reading(2, "0.500", "12.50", "6.25")),
            Reading(2, "0.500", "12.50", "6.25"));
  Lab("scale off adapter");
  EXPECT_EQ(PollScale("", Reading(3, "0.500", "12.50", "6.25"), 15),
            Reading(3, "0.500", "12.50", "6.25"));
  Lab("scale on adapter");
  EXPECT_EQ(PollScale("", Reading(0, "0.500", "12.50", "6.25")),
            Reading(0, "0.500", "12.50", "6.25"));

  // Stopped: the port goes, the scale reports that it cannot open it.
  Lab("scale stop adapter");
  EXPECT_EQ(PollScale("'" + adapter + "'", Reading(5, "0.500", "12.50", "6.25")),
            Reading(5, "0.500", "12.50", "6.25"));
  EXPECT_EQ(Eval("app.getAllComPort()").find("\"" + adapter + "\""), std::string::npos);
}

}  // namespace
}  // namespace vorna::test
