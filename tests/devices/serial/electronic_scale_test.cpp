// The scale thread on pseudo-terminals made by the test: states, values,
// reopening, no sharing, switching ports and the stop at exit.
#include "devices/serial/electronic_scale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/serial_ports.h"
#include "pty_scale.h"
#include "temp_dir.h"

namespace vorna {

// Declared in namespace vorna, so gtest finds it by argument lookup and prints failed ScaleValues
// comparisons as weight / price / total.
void PrintTo(const ScaleValues& values, std::ostream* out) {
  *out << values.weight << " / " << values.price << " / " << values.total;
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One scale record: LF CR, then weight, price and total joined by two spaces. kRecordA is 2 + 5 +
// 2 + 5 + 2 + 6 = 22 bytes.
std::string Record(const char* weight, const char* price, const char* total) {
  return std::string("\n\r") + weight + "  " + price + "  " + total;
}
const std::string kRecordA = Record(" 1234", " 1250", "  1543");
// The digits of kRecordA as the scale must report them: the weight with three decimals, the price
// and total with two, so " 1234" becomes "1.234".
const ScaleValues kValuesA{"1.234", "12.50", "15.43"};
// Leading spaces are dropped from the values: "  300" is reported as "3.00" and "   600" as
// "6.00".
const std::string kRecordB = Record(" 2000", "  300", "   600");
const ScaleValues kValuesB{"2.000", "3.00", "6.00"};
// Contains no LF CR, so no record can ever be cut out of it.
const std::string kNoise = "~#noise~#noise~#noise~";

// A line the test drives: a pseudo-terminal whose master side gets `bytes`
// every 23 ms, as a scale sends its records (nothing while `bytes` is empty).
class TestLine {
 public:
  // An opening failure is only recorded, so the line still gets built. The feeder writes only
  // while the master descriptor is not negative.
  TestLine() {
    std::string error;
    std::optional<lab::PseudoTerminal> pty = lab::OpenScaleTerminal(error);
    EXPECT_TRUE(pty) << error;
    if (pty) pty_ = *pty;
    // Rewrites the whole of bytes_ every 23 ms, so the scale keeps seeing fresh records. An empty
    // bytes_ sends nothing, which the tests use as silence.
    feeder_ = std::thread([this] {
      while (!done_) {
        {
          // Written under the lock, so a hang-up never closes the descriptor mid-write.
          std::lock_guard<std::mutex> guard(lock_);
          if (!bytes_.empty() && pty_.master >= 0) {
            // A short or failed write is not retried here; the next round writes the whole string
            // again.
            [[maybe_unused]] ssize_t sent = write(pty_.master, bytes_.data(), bytes_.size());
          }
        }
        std::this_thread::sleep_for(milliseconds(23));
      }
    });
  }
  // The feeder is stopped and joined before HangUp closes the master, so the thread is gone before
  // the members it uses are destroyed.
  ~TestLine() {
    done_ = true;
    feeder_.join();
    HangUp();
  }
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    bytes_ = bytes;
  }
  // Closes under the feeder's lock and sets master to -1, so later rounds write nothing and a
  // second HangUp (the destructor's) closes nothing.
  void HangUp() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pty_.master >= 0) close(pty_.master);
    pty_.master = -1;
  }
  // The slave side, which is what the scale opens. Tests register this path under a COM number
  // through TestPorts.
  const std::string& Node() const { return pty_.slavePath; }

 private:
  lab::PseudoTerminal pty_;
  std::mutex lock_;
  std::string bytes_;
  std::atomic<bool> done_{false};
  std::thread feeder_;
};

// COM numbers to nodes as the test sets them; counts the scale's open attempts.
class TestPorts {
 public:
  // Both callbacks are called from the scale's thread while the test changes the maps, hence the
  // lock. The second callback counts every call as an open attempt, and it looks up nodes_ only
  // after count() has found the number, so an unknown name never inserts an entry.
  ScalePortLookup Lookup() {
    return {[this] {
              std::lock_guard<std::mutex> guard(lock_);
              return scalePort_;
            },
            [this](const std::string& name) {
              std::lock_guard<std::mutex> guard(lock_);
              ++attempts_;
              std::optional<int> number = ParseComName(name);
              return number && nodes_.count(*number) ? nodes_[*number] : std::string();
            }};
  }
  // May move a number to another node while the scale runs, as the hang-up test does with COM3.
  void Set(int number, const std::string& node) {
    std::lock_guard<std::mutex> guard(lock_);
    nodes_[number] = node;
  }
  void SetScalePort(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    scalePort_ = name;
  }
  int Attempts() {
    std::lock_guard<std::mutex> guard(lock_);
    return attempts_;
  }

 private:
  std::mutex lock_;
  std::map<int, std::string> nodes_;
  std::string scalePort_;
  int attempts_ = 0;
};

class ScaleThreadTest : public ::testing::Test {
 protected:
  // ports_ is declared before scale_, so it is built first and destroyed last, and its callbacks
  // stay valid until the scale's thread has ended.
  ScaleThreadTest() : scale_(std::make_unique<ElectronicScale>(ports_.Lookup())) {}

  // Polls every 5 ms until `done` holds; every report on the way goes to `seen`.
  ScaleReport PollUntil(const std::string& port,
                        const std::function<bool(const ScaleReport&)>& done, double seconds = 5,
                        std::vector<ScaleReport>* seen = nullptr) {
    // Polls once before checking the deadline, so a report is always returned even when `done`
    // never held. Callers check that returned state themselves. `seen` gets only the reports that
    // failed `done`.
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    ScaleReport report = scale_->Poll(port);
    while (!done(report) && Clock::now() < until) {
      if (seen != nullptr) seen->push_back(report);
      std::this_thread::sleep_for(milliseconds(5));
      report = scale_->Poll(port);
    }
    return report;
  }
  ScaleReport PollUntilState(const std::string& port, ScaleState state, double seconds = 5) {
    return PollUntil(
        port, [state](const ScaleReport& r) { return r.state == state; }, seconds);
  }
  ScaleReport PollUntilValues(const std::string& port, const ScaleValues& values,
                              std::vector<ScaleReport>* seen = nullptr) {
    return PollUntil(
        port,
        [&values](const ScaleReport& r) {
          // Values count only in the reading state, so kept values shown with a noisy or failed
          // state do not end the wait.
          return r.state == ScaleState::kReading && r.values == values;
        },
        5, seen);
  }

  TestPorts ports_;
  std::unique_ptr<ElectronicScale> scale_;
};

TEST_F(ScaleThreadTest, NoPortGivesState1AndStartsNothing) {
  ScaleReport report = scale_->Poll("");
  EXPECT_EQ(report.state, ScaleState::kNoPort);
  EXPECT_EQ(report.values, ScaleValues{});
  // With neither a name nor an adapter scale port, Poll answers by itself and starts no thread.
  EXPECT_FALSE(scale_->ThreadStarted());

  // Also while a thread reads another port: state 1, no values.
  TestLine line;
  ports_.Set(3, line.Node());
  line.Send(kRecordA);
  PollUntilValues("COM3", kValuesA);
  // A thread that is already reading COM3 does not lend its values to an empty name.
  report = scale_->Poll("");
  EXPECT_EQ(report.state, ScaleState::kNoPort);
  EXPECT_EQ(report.values, ScaleValues{});
}

TEST_F(ScaleThreadTest, FirstPollReports4ThenTheValues) {
  TestLine line;
  ports_.Set(3, line.Node());
  // The adapter's name comes with the "\\.\" prefix, as FindScalePort gives it, and is used when
  // the page passes "".
  ports_.SetScalePort("\\\\.\\COM3");
  line.Send(kRecordA);
  // The first poll only starts the thread, so it has nothing to report yet.
  ScaleReport first = scale_->Poll("");
  EXPECT_EQ(first.state, ScaleState::kNotReported);
  EXPECT_EQ(first.values, ScaleValues{});
  EXPECT_EQ(PollUntilValues("", kValuesA).values, kValuesA);
  EXPECT_EQ(ports_.Attempts(), 1);

  // The page's "COM3" after the adapter's "\\.\COM3" reopens once; "com3" then does not.
  PollUntil("COM3", [this](const ScaleReport&) { return ports_.Attempts() == 2; });
  EXPECT_EQ(PollUntilValues("com3", kValuesA).values, kValuesA);
  // For 300 ms no further open is tried, so "com3" names the same port as "COM3".
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(scale_->Poll("com3").state, ScaleState::kReading);
  EXPECT_EQ(ports_.Attempts(), 2);
}

TEST_F(ScaleThreadTest, NoiseKeepsTheValuesUntilTheFifthBadChunk) {
  TestLine line;
  ports_.Set(3, line.Node());
  line.Send(kRecordA);
  PollUntilValues("COM3", kValuesA);

  line.Send(kNoise);
  std::vector<ScaleReport> seen;
  ScaleReport noisy = PollUntil(
      "COM3", [](const ScaleReport& r) { return r.state != ScaleState::kReading; }, 5, &seen);
  EXPECT_EQ(noisy.state, ScaleState::kNoisy);
  EXPECT_EQ(noisy.values, kValuesA);
  for (const ScaleReport& report : seen) EXPECT_EQ(report.values, kValuesA);

  // One good record after the noise brings back the reading state with new values.
  line.Send(kRecordB);
  EXPECT_EQ(PollUntilValues("COM3", kValuesB).values, kValuesB);
}

TEST_F(ScaleThreadTest, SilenceGives3AfterOneReadTimeAndReadingGoesOn) {
  TestLine line;
  ports_.Set(3, line.Node());
  line.Send(kRecordA);
  PollUntilValues("COM3", kValuesA);

  line.Send("");
  const auto silent = Clock::now();
  // The wait allows 15 s because the state changes only once a whole read time passes without a
  // record.
  ScaleReport report = PollUntilState("COM3", ScaleState::kLineFailed, 15);
  EXPECT_EQ(report.state, ScaleState::kLineFailed);
  EXPECT_EQ(report.values, kValuesA);
  // The read under way may have begun up to a chunk before the silence.
  EXPECT_GE(Clock::now() - silent, kScaleReadTime - milliseconds(200));

  line.Send(kRecordB);
  EXPECT_EQ(PollUntilValues("COM3", kValuesB).values, kValuesB);
  // Reading resumes on the descriptor already open, so the count stays at the first attempt.
  EXPECT_EQ(ports_.Attempts(), 1) << "the same descriptor reads on";
}

TEST_F(ScaleThreadTest, AHangUpReopensThePort) {
  auto line = std::make_unique<TestLine>();
  ports_.Set(3, line->Node());
  line->Send(kRecordA);
  PollUntilValues("COM3", kValuesA);

  // Closing the master ends the slave's line, which the thread reports as a failed line with the
  // old values.
  line->HangUp();
  EXPECT_EQ(PollUntilState("COM3", ScaleState::kLineFailed).state, ScaleState::kLineFailed);
  // The adapter is back under another node.
  auto again = std::make_unique<TestLine>();
  again->Send(kRecordB);
  // The node changes while the new line is already sending, so only a fresh lookup by the thread
  // finds kRecordB.
  ports_.Set(3, again->Node());
  EXPECT_EQ(PollUntilValues("COM3", kValuesB).values, kValuesB);
  // At least two attempts, since retries may also run before the new node is set.
  EXPECT_GE(ports_.Attempts(), 2);
}

TEST_F(ScaleThreadTest, APortAnotherHolderLockedGives5UntilReleased) {
  TestLine line;
  ports_.Set(3, line.Node());
  line.Send(kRecordA);
  // The test opens the slave itself and holds an exclusive flock, so the scale cannot take the
  // port and must report kNotOpened.
  int holder = open(line.Node().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  EXPECT_EQ(PollUntilState("COM3", ScaleState::kNotOpened).state, ScaleState::kNotOpened);
  // Retried at a calm pace, not in a busy loop.
  const int before = ports_.Attempts();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // At most 3 attempts in a second while the lock is held.
  EXPECT_LE(ports_.Attempts() - before, 3);

  // Closing the descriptor releases the flock, and the next retry reads.
  close(holder);
  EXPECT_EQ(PollUntilValues("COM3", kValuesA).values, kValuesA);
}

TEST_F(ScaleThreadTest, ASwitchKeepsTheOldValuesUntilTheNewPortReads) {
  TestLine first, second;
  ports_.Set(3, first.Node());
  ports_.Set(4, second.Node());
  first.Send(kRecordA);
  // The new port sends only noise at first, so switching to it yields no values for a while.
  second.Send(kNoise);
  PollUntilValues("COM3", kValuesA);

  std::vector<ScaleReport> seen;
  std::thread later([&second] {
    std::this_thread::sleep_for(milliseconds(120));  // two noisy chunks first
    second.Send(kRecordB);
  });
  EXPECT_EQ(PollUntilValues("COM4", kValuesB, &seen).values, kValuesB);
  later.join();
  // The switch must have been seen before kValuesB arrived, and each report in between stays in
  // the reading state with COM3's values. The noise on COM4 shows neither as noisy nor as empty
  // values.
  ASSERT_FALSE(seen.empty());
  for (const ScaleReport& report : seen) {
    EXPECT_EQ(report.state, ScaleState::kReading);
    EXPECT_EQ(report.values, kValuesA);
  }
}

TEST_F(ScaleThreadTest, TheStopAtExitEndsAWaitingRead) {
  TestLine line;  // silent: the read waits its full time
  ports_.Set(3, line.Node());
  scale_->Poll("COM3");
  // Waits until the thread has tried to open once, then gives its read 200 ms to start waiting on
  // the silent line.
  PollUntil("COM3", [this](const ScaleReport&) { return ports_.Attempts() == 1; });
  std::this_thread::sleep_for(milliseconds(200));
  const auto stopping = Clock::now();
  // Destroying the scale must end the waiting read and join the thread in under 3 s.
  scale_.reset();
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(3));
}

TEST(ScalePortNames, NamesThatAreNotPortsGive5AndOpenNoFile) {
  test::TempDir dir;
  // Files and a folder named like the bad port names are created in a temp dir that becomes the
  // current folder, so any name opened as a relative path would land there, and IN_OPEN would
  // record it.
  for (const char* name : {"COM03", "COMx", "COM3 ", "x"}) test::WriteFileBytes(dir / name, "");
  std::filesystem::create_directory(dir / "COM");
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_OPEN), 0);

  for (const char* name : {"COM03", "COM", "COMx", "COM3 ", "COM/../x"}) {
    ElectronicScale scale;  // the machine's own ports
    ScaleReport report = scale.Poll(name);
    const auto until = Clock::now() + std::chrono::seconds(5);
    // Waits past kNotReported, the answer of the first poll, for the state the name settles on.
    while (report.state == ScaleState::kNotReported && Clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(5));
      report = scale.Poll(name);
    }
    EXPECT_EQ(report.state, ScaleState::kNotOpened) << "\"" << name << "\"";
  }
  char events[4096];
  // The watch is non-blocking, so read fails when no open event arrived. A count of zero or more
  // means some file there was opened.
  EXPECT_LT(read(watch, events, sizeof(events)), 0) << "a file in the current folder was opened";
  close(watch);
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace vorna
