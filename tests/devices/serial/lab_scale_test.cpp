// vorna-lab's virtual scales: refusals, the exact bytes a reader of the
// pseudo-terminal receives, listing, stopping and the foreground mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/serial_ports.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// Exit status (-1 when vorna-lab did not exit normally), stdout and stderr.
struct LabRun {
  int status;
  std::string out, err;
};

// Bytes that arrive on `fd` within `ms`: up to `count`, or up to a line end.
std::string ReadFor(int fd, size_t count, int ms, bool oneLine = false) {
  std::string bytes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Stops at `count` bytes or at the deadline, or in line mode once a newline has come. Bytes
  // after the newline from the same read stay in the result.
  while (bytes.size() < count && std::chrono::steady_clock::now() < until &&
         !(oneLine && bytes.find('\n') != std::string::npos)) {
    pollfd wait{fd, POLLIN, 0};
    // The 20 ms poll keeps the deadline checked often. A timeout or a poll error just goes round
    // again.
    if (poll(&wait, 1, 20) <= 0) continue;
    char buffer[256];
    // Never asks for more than is still missing, so the result holds at most `count` bytes. Failed
    // reads are ignored.
    ssize_t got = read(fd, buffer, std::min(sizeof(buffer), count - bytes.size()));
    if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

class LabScaleTest : public ::testing::Test {
 protected:
  // Each test's lab lives in its own temp dir. vorna-lab runs through the shell and inherits this
  // variable.
  void SetUp() override { setenv("VORNA_DEVICE_LAB", (dir_ / "lab").c_str(), 1); }
  void TearDown() override {
    // Stops every scale still listed before the variable is removed, so no background scale
    // outlives the test.
    for (const LabSerialEntry& entry : ReadLabSerialEntries()) Lab("scale stop " + entry.name);
    unsetenv("VORNA_DEVICE_LAB");
  }

  // Arguments are pasted into the shell command unquoted, so the shell splits them. Output goes to
  // files in the temp dir and is read back after the command ends.
  LabRun Lab(const std::string& args) {
    const std::string out = dir_ / "out", err = dir_ / "err";
    const std::string command =
        std::string(VORNA_PROGRAM_DIR) + "/vorna-lab " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileBytes(out),
            test::ReadFileBytes(err)};
  }

  // Starts a scale; gives its "COMn" and device node.
  std::pair<std::string, std::string> Start(const std::string& args) {
    LabRun run = Lab("scale start " + args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream line(run.out);
    std::string com, node;
    // The first two words of stdout: "COMn" and the device node.
    line >> com >> node;
    return {com, node};
  }

  std::optional<LabSerialEntry> Entry(const std::string& name) {
    for (LabSerialEntry& entry : ReadLabSerialEntries())
      if (entry.name == name) return entry;
    return std::nullopt;
  }

  test::TempDir dir_;
};

TEST_F(LabScaleTest, StartAndSetRefuseWhatDoesNotFitAndChangeNothing) {
  for (const char* args :
       {"--weight 100", "--weight 1.2345", "--weight -1", "--weight 1.", "--price 1000",
        "--price 1.234", "--total 10000", "--weight 99.999 --price 999.99", "--driver ch341",
        "--com 0", "--com 03", "bad.name", "--weight", "--colour red"}) {
    LabRun run = Lab(std::string("scale start ") + args);
    // Every refusal exits with 2, writes a message to stderr, and leaves no entry.
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err, "") << args;
  }
  EXPECT_TRUE(ReadLabSerialEntries().empty());

  // With no name given, the scale is called "scale", the name the later commands use.
  auto [com, node] = Start("--weight 1.234 --price 12.5");
  EXPECT_EQ(Lab("scale start").status, 1) << "the name is running";
  // substr(3) drops "COM", keeping only the number. A clash of names or numbers exits with 1,
  // while bad arguments exit with 2.
  EXPECT_EQ(Lab("scale start other --com " + com.substr(3)).status, 1) << "the number is in use";
  EXPECT_EQ(Lab("scale set scale --weight 100").status, 2);
  EXPECT_EQ(Lab("scale set scale").status, 2);
  EXPECT_EQ(Lab("scale set nosuch --weight 1").status, 1);
  EXPECT_EQ(Lab("scale stop nosuch").status, 1);
  ASSERT_EQ(ReadLabSerialEntries().size(), 1u);
  EXPECT_EQ(Entry("scale")->more["weight"], "1.234");
  // The total is worked out as weight × price: 1.234 × 12.5 = 15.425, kept as 15.43.
  EXPECT_EQ(Entry("scale")->more["total"], "15.43");
}

TEST_F(LabScaleTest, AReaderReceivesExactlyTheRecords) {
  auto [com, node] = Start("--weight 1.234 --price 12.5");
  // Non-blocking, so read never waits inside ReadFor; poll does the waiting.
  int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << node;
  // Left as the lab made it: raw, so LF CR arrives unchanged.
  auto records = [fd](size_t count, int ms = 2000) {
    // Drops the bytes queued so far, so only records sent after the call are read.
    tcflush(fd, TCIFLUSH);
    return ReadFor(fd, count, ms);
  };
  // A change shows from the scale's next record: wait for it, then take the bytes.
  auto eventually = [&](size_t count, int ms, const std::function<bool(const std::string&)>& ok) {
    // Up to 40 fresh, flushed reads, because a set takes effect only from a later record.
    for (int tries = 0; tries < 40; ++tries)
      if (ok(records(count, ms))) return true;
    return false;
  };
  auto startsWith = [](const std::string& record) {
    return [record](const std::string& bytes) { return bytes.rfind(record, 0) == 0; };
  };
  const std::string first = "\n\r 1234   1250    1543";
  // Each record is 22 bytes, and 66 bytes are exactly three records.
  EXPECT_EQ(records(66), first + first + first);

  ASSERT_EQ(Lab("scale set scale --weight 0.5 --price 0.5").status, 0);
  const std::string half = "\n\r 0500    050     025";  // total 0.25
  EXPECT_TRUE(eventually(22, 2000, startsWith(half)));
  EXPECT_EQ(records(44), half + half);
  // --total replaces the computed total, and weight and price stay as last set.
  ASSERT_EQ(Lab("scale set scale --total 1.5").status, 0);
  EXPECT_TRUE(eventually(22, 2000, startsWith("\n\r 0500    050     150")));

  ASSERT_EQ(Lab("scale noise scale").status, 0);
  // Two records' worth of noise must hold no LF CR, so a reader can find no record boundary in it.
  EXPECT_TRUE(eventually(44, 2000, [](const std::string& bytes) {
    return bytes.size() == 44 && bytes.find("\n\r") == std::string::npos;
  }));
  ASSERT_EQ(Lab("scale off scale").status, 0);
  EXPECT_TRUE(eventually(1, 300, [](const std::string& bytes) { return bytes.empty(); }))
      << "a scale switched off sends nothing";
  // Switching back on resends the values last set, not the starting ones.
  ASSERT_EQ(Lab("scale on scale").status, 0);
  EXPECT_TRUE(eventually(22, 2000, startsWith("\n\r 0500    050     150")));
  close(fd);
}

TEST_F(LabScaleTest, ListKeepsNamesAndDropsScalesThatDied) {
  auto [comA, nodeA] = Start("a --driver pl2303");
  auto [comB, nodeB] = Start("b --driver other --weight 2 --price 3");
  auto [comC, nodeC] = Start("c");
  EXPECT_NE(comA, comB);
  EXPECT_NE(comB, comC);

  ASSERT_EQ(Lab("scale stop b").status, 0);
  EXPECT_FALSE(Entry("b"));
  struct stat info;
  // After a stop the node is no longer a character device.
  EXPECT_FALSE(stat(nodeB.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) << "its port is gone";

  // SIGKILL leaves the scale no chance to remove its entry, so the entry is still there until a
  // list notices the dead process. The loop allows 100 × 20 ms for that.
  ASSERT_EQ(kill(Entry("c")->pid, SIGKILL), 0);
  ASSERT_TRUE(Entry("c"));
  LabRun list;
  for (int tries = 0; tries < 100; ++tries) {  // until the killed scale is gone
    list = Lab("scale list");
    if (list.out.find("c\t") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(list.status, 0);
  // Only "a" remains, listed by name, COM, node, driver and values; "b" was stopped and "c" died.
  EXPECT_EQ(list.out,
            "a\t" + comA + "\t" + nodeA + "\tpl2303\tweight 0.000 price 0.00 total 0.00\n");
  EXPECT_FALSE(Entry("c")) << "the dead scale's entry is removed";
}

TEST_F(LabScaleTest, AForegroundScaleStopsOnCtrlC) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const std::string lab = std::string(VORNA_PROGRAM_DIR) + "/vorna-lab";
  pid_t child = fork();
  // The child sends its stdout into the pipe and runs vorna-lab in the foreground. _exit(127)
  // keeps a failed exec from running on in test code.
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    execl(lab.c_str(), lab.c_str(), "scale", "start", "fg", "--foreground", nullptr);
    _exit(127);
  }
  // The parent closes its write end, so the read sees end of file once the child is gone.
  close(output[1]);
  std::string line = ReadFor(output[0], 64, 5000, true);
  EXPECT_EQ(line.rfind("COM", 0), 0u) << line;
  ASSERT_TRUE(Entry("fg"));
  // SIGINT, as Ctrl-C sends it: the scale must exit with 0 and remove its entry.
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(Entry("fg"));
  close(output[0]);
}

}  // namespace
}  // namespace vorna
