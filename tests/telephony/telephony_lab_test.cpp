// The device lab's caller-ID box through our libqnviccub.so, and the
// vorna-lab commands for the box and the mobile phone.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "client_harness.h"
#include "lab_tool.h"
#include "telephony/caller_id_library.h"
#include "temp_dir.h"
#include "udp_ports.h"

namespace vorna::test {
namespace {

// VORNA_PROGRAM_DIR comes from the build; the trailing slash lets file names be appended directly,
// as in kProgramDir + kCallerIdLibraryFile.
const std::string kProgramDir = std::string(VORNA_PROGRAM_DIR) + "/";

// One delivery to Hear, keeping its channel, event, value2 and data arguments; the defaulted ==
// lets a whole run of deliveries be checked with one EXPECT_EQ against a list in arrival order.
struct HeardEvent {
  int32_t channel, event, value2;
  std::string data;
  bool operator==(const HeardEvent&) const = default;
};

// Hear may run while the test thread polls Heard(), so every access to g_heard takes this lock.
std::mutex g_heardLock;
std::vector<HeardEvent> g_heard;

// Matches the library's eight-argument callback and keeps four of the arguments; data is copied up
// to its first NUL or 600 bytes, whichever comes first, so a buffer with no terminator in reach
// still ends. Every event is answered with 1.
int32_t Hear(int32_t channel, int32_t, int32_t event, int32_t, int32_t value2, int32_t,
             const char* data, const char*) {
  std::lock_guard guard(g_heardLock);
  g_heard.push_back({channel, event, value2, std::string(data, strnlen(data, 600))});
  return 1;
}

// Returns a copy taken under the lock, so a WaitFor predicate or an EXPECT_EQ works on a snapshot
// while Hear keeps appending.
std::vector<HeardEvent> Heard() {
  std::lock_guard guard(g_heardLock);
  return g_heard;
}

// Each test gets its own empty lab folder and a freshly bound library; library calls and vorna-lab
// runs both find the box state through VORNA_DEVICE_LAB.
class TelephonyLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before binding and before any Lab run, so the library's calls and the vorna-lab runs use
    // this test's folder.
    setenv("VORNA_DEVICE_LAB", lab_.Path().c_str(), 1);
    std::string error;
    ASSERT_TRUE(BindCallerIdLibrary(kProgramDir + kCallerIdLibraryFile, &ops_, &error)) << error;
    std::lock_guard guard(g_heardLock);
    // g_heard outlives each test, so events from an earlier test are dropped here before any
    // callback is registered.
    g_heard.clear();
  }
  void TearDown() override {
    // Called only when binding filled it in; it releases this process's hold on the box, even
    // after a test has already closed it once.
    if (ops_.close) ops_.close(0, 0);
    unsetenv("VORNA_DEVICE_LAB");
  }
  // vorna-lab with the words; its exit status and everything it printed.
  static LabRun Lab(const std::string& words) { return RunVornaLab(words); }

  TempDir lab_;
  CallerIdOps ops_;
};

// Binding either fills every operation or fails with a message: a library lacking
// cidbox_last_error fails with that symbol and "(operation 200)" in the error and leaves open
// null, and a missing file fails with its path in the error.
TEST(CallerIdLibrary, BindsEveryOperationOrNamesWhatIsMissing) {
  CallerIdOps ops;
  std::string error;
  EXPECT_TRUE(BindCallerIdLibrary(kProgramDir + kCallerIdLibraryFile, &ops, &error)) << error;
  EXPECT_TRUE(ops.open && ops.close && ops.channelInfo && ops.eventCallback && ops.setParam &&
              ops.lastError);

  CallerIdOps partial;
  EXPECT_FALSE(BindCallerIdLibrary(std::string(VORNA_PARTIAL_LIBRARY), &partial, &error));
  EXPECT_NE(error.find("cidbox_last_error"), std::string::npos) << error;
  EXPECT_NE(error.find("(operation 200)"), std::string::npos) << error;
  EXPECT_EQ(partial.open, nullptr);

  EXPECT_FALSE(BindCallerIdLibrary("/nonexistent/libqnviccub.so", &partial, &error));
  EXPECT_NE(error.find("/nonexistent/libqnviccub.so"), std::string::npos) << error;
}

// Unplugged, open answers 0 with lastError 1 and channelInfo(0, 7) is 0; plugged with --channels 3
// it is 3. A second open in the same process also answers 1, and with --no-caller-display
// channelInfo(2, 4) has bit 2 clear.
TEST_F(TelephonyLabTest, OpenFollowsThePlugAndOneHolder) {
  EXPECT_EQ(ops_.open(0, 0, 0), 0);
  EXPECT_EQ(ops_.lastError(), 1);  // unplugged
  EXPECT_EQ(ops_.channelInfo(0, 7), 0);

  ASSERT_EQ(Lab("callerid plug --channels 3 --no-caller-display").status, 0);
  EXPECT_EQ(ops_.open(0, 0, 0), 1);
  EXPECT_EQ(ops_.open(0, 0, 0), 1);  // this process has it already
  EXPECT_EQ(ops_.channelInfo(0, 7), 3);
  EXPECT_EQ(ops_.channelInfo(2, 4) & 2, 0);

  // Another process cannot have it while this one holds it...
  const std::string probe =
      std::string("'") + VORNA_CALLERID_PROBE + "' '" + kProgramDir + kCallerIdLibraryFile + "'";
  // The probe opens the box from a separate process and prints one line: "0 2" while this process
  // holds it, "1 0" once it has closed; status then shows nobody, so the probe's exit left no hold
  // behind.
  EXPECT_EQ(CommandOutput(probe), "0 2\n");
  // ...and one that dies holding it leaves no hold on it.
  ops_.close(0, 0);
  EXPECT_EQ(CommandOutput(probe), "1 0\n");
  EXPECT_NE(Lab("callerid status").out.find("open by: nobody"), std::string::npos);
  EXPECT_EQ(ops_.open(0, 0, 0), 1);
  EXPECT_NE(Lab("callerid status").out.find("open by: " + std::to_string(getpid())),
            std::string::npos);
}

TEST_F(TelephonyLabTest, AHolderThatIsNotAProcessNamesNoFolder) {
  // The holder names the folder that a new holder clears: only a process
  // identity is taken from the file.
  mkdir((lab_ / "keep").c_str(), 0755);
  mkdir((lab_ / "callerid").c_str(), 0755);
  WriteFileBytes(lab_ / "keep/000000000001", "0 4 0 0 0\n1");
  // The holder field climbs out of the callerid folder to keep; open must still answer 1 and the
  // file there must survive.
  WriteFileBytes(lab_ / "callerid/box", "plugged=1\nholder=../../keep\ncallbacks=0\n");
  EXPECT_EQ(ops_.open(0, 0, 0), 1);
  EXPECT_TRUE(FileExists(lab_ / "keep/000000000001"));
}

TEST_F(TelephonyLabTest, EventsReachTheHolderOnChannelsItListensOn) {
  ASSERT_EQ(Lab("callerid plug --channels 2").status, 0);
  ASSERT_EQ(ops_.open(0, 0, 0), 1);
  ASSERT_EQ(ops_.eventCallback(0, 0x20, 0, Hear, 0, 0), 0);
  // Plugged without --no-caller-display, the box reports bit 2 set here.
  EXPECT_EQ(ops_.channelInfo(1, 4) & 2, 2);

  EXPECT_EQ(Lab("callerid ring '+86 139-1234 5678'").status, 0);
  EXPECT_EQ(Lab("callerid error").status, 0);
  // Channel 1 has no callback: the call is gone, not kept for later.
  LabRun unheard = Lab("callerid ring 02988887777 --channel 1");
  EXPECT_EQ(unheard.status, 0);
  EXPECT_NE(unheard.out.find("no program listens on channel 1"), std::string::npos);
  // Two events so far: the ring and the error on channel 0; the ring on channel 1 added none, and
  // only after channel 1 is registered does its next ring arrive as the third.
  ASSERT_TRUE(WaitFor([] { return Heard().size() == 2; }, 10));
  ASSERT_EQ(ops_.eventCallback(1, 0x20, 0, Hear, 0, 0), 0);
  EXPECT_EQ(Lab("callerid ring 010-88886666 --channel 1").status, 0);
  ASSERT_TRUE(WaitFor([] { return Heard().size() == 3; }, 10));

  // /proc/self/comm holds this process's short name and a newline; status prints that name in
  // parentheses after the pid.
  std::string name = ReadFileBytes("/proc/self/comm");
  name.pop_back();  // its line end
  EXPECT_EQ(Lab("callerid status").out,
            "plugged: yes\nchannels: 2\ncaller display: yes\nopen by: " + std::to_string(getpid()) +
                " (" + name + ")\ncallbacks: 0 1\n");
  EXPECT_EQ(Lab("callerid unplug").status, 0);
  // Unplugging delivers event 195 once to each channel with a callback, bringing the count from
  // three to five; ring numbers reach Hear as typed, +86 and punctuation included.
  ASSERT_TRUE(WaitFor([] { return Heard().size() == 5; }, 10));
  EXPECT_EQ(Heard(), (std::vector<HeardEvent>{{0, 4, 0, "+86 139-1234 5678"},
                                              {0, 199, 3, ""},
                                              {1, 4, 0, "010-88886666"},
                                              {0, 195, 0, ""},
                                              {1, 195, 0, ""}}));
  // Once unplugged, the box reports no channels and a ring exits with status 1 and a message
  // instead of being held.
  EXPECT_EQ(ops_.channelInfo(0, 7), 0);
  LabRun unplugged = Lab("callerid ring 1");
  EXPECT_EQ(unplugged.status, 1);
  EXPECT_EQ(unplugged.out, "vorna-lab: caller-ID box is unplugged\n");

  ops_.close(0, 0);
  // After close, status shows neither a holder nor any registered callback.
  EXPECT_NE(Lab("callerid status").out.find("open by: nobody\ncallbacks: none"), std::string::npos);
}

// Usage mistakes exit with 2: missing or extra words, a channel count of 9, a non-numeric channel,
// a 600-digit number, port 0, an unfinished \x escape. Failures at run time exit with 1: ringing
// an unplugged box, or a host that does not resolve.
TEST_F(TelephonyLabTest, CommandsRefuseBadArguments) {
  struct Case {
    std::string words;
    int status;
  };
  const Case cases[] = {
      {"callerid", 2},
      {"callerid plug --channels 9", 2},
      {"callerid plug --channels", 2},
      {"callerid ring", 2},
      {"callerid ring 1 2", 2},
      {"callerid ring 1 --channel x", 2},
      {"callerid ring " + std::string(600, '1'), 2},
      {"callerid error 5", 2},
      {"callerid ring 1", 1},  // unplugged
      {"mobile", 2},
      {"mobile call", 2},
      {"mobile call 1 --port 0", 2},
      {"mobile send 'a\\x4' --port 9", 2},
      {"mobile listeners extra", 2},
      {"mobile call 1 --to no-such-host.invalid --port 9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Lab(c.words).status, c.status) << c.words;
}

TEST_F(TelephonyLabTest, MobileSendsDatagramsAndNamesListeners) {
  // Binding loopback with port 0 lets the kernel pick a free port, read back with getsockname; the
  // 10-second receive timeout makes a lost datagram fail the check instead of hanging, and receive
  // then returns an empty string.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  auto receive = [fd] {
    char buffer[256];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  };

  EXPECT_EQ(Lab("mobile call '+86 139\"\\' --port " + port).status, 0);
  EXPECT_EQ(receive(), "tel:+86 139\"\\");
  EXPECT_EQ(Lab("mobile send 'tel:1\\x002\\\\x41' --to localhost --port " + port).status, 0);
  EXPECT_EQ(receive(), std::string("tel:1\0"
                                   "2\\x41",
                                   11));
  close(fd);

  // listeners prints the name of the program bound on the port, here the name given to the
  // PortHolder.
  const uint16_t held = FreeUdpPort();
  PortHolder holder("tillmate", held, {});
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(Lab("mobile listeners --port " + std::to_string(held)).out, "tillmate\n");
}

}  // namespace
}  // namespace vorna::test
