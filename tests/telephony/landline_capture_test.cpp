// The landline capture against a fake caller-ID library: opening and its
// failures, calls into the ring, unplugging and plugging back, closing.
#include "telephony/landline_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "telephony_recorder.h"

namespace vorna::test {
namespace {

// Exact texts the capture must show; the open failure text gets the box's last error appended,
// which the cases set to 7.
const std::string kOpenFailed =
    "打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备,错误代码：";
const std::string kNoCallerDisplay =
    "没有来电显示，确定电话是否开通了来电显示的功能？检查驱动是否安装好？";

// The box behind the fake library: what each operation answers, and a record
// of the operations called ("18", "37 0 7", "34 1 32", ...).
struct FakeBox {
  // Guards every field, since the fake operations and Fire may run on threads other than the
  // test's.
  std::mutex lock;
  std::deque<int32_t> openResults;  // 18 answers these in turn, then 1
  int32_t lastError = 0;
  int32_t channels = 1;                 // 0 while unplugged
  std::map<int32_t, int32_t> features;  // per channel; caller display when absent
  bool channelInfoThrows = false;
  std::vector<std::string> calls;
  std::map<int32_t, CallerIdCallback> callbacks;

  void Note(const std::string& call) { calls.push_back(call); }
  int Count(const std::string& call) {
    std::lock_guard guard(lock);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // The library's thread reporting an event on a channel that has a callback.
  bool Fire(int32_t channel, int32_t event, const char* data = nullptr, int32_t value2 = 0) {
    // The callback is copied out under the lock and called without it, so a callback that reaches
    // the fake's operations cannot deadlock on this non-recursive mutex.
    CallerIdCallback callback;
    {
      std::lock_guard guard(lock);
      callback = callbacks.count(channel) ? callbacks[channel] : nullptr;
    }
    char extra[32] = {};
    // True only when the channel has a callback and it answers 1; the callback gets a zeroed
    // 32-byte buffer as its last argument.
    return callback && callback(channel, 0, event, 0, value2, 0, data, extra) == 1;
  }
  void SetChannels(int32_t count) {
    std::lock_guard guard(lock);
    channels = count;
  }
};

// The fake operations are capture-less lambdas, so they reach the current box through this global,
// which the fixture and the failure cases point at their own box.
FakeBox* g_box = nullptr;

// Stands in for the library in CallerIdOps order: each operation notes a code string with its
// arguments, and all of them work under the box's lock.
const CallerIdOps kFakeOps = {
    [](int32_t, int32_t, int32_t) {
      std::lock_guard guard(g_box->lock);
      g_box->Note("18");
      if (g_box->openResults.empty()) return 1;
      int32_t result = g_box->openResults.front();
      g_box->openResults.pop_front();
      return result;
    },
    [](int32_t, int32_t) {
      std::lock_guard guard(g_box->lock);
      g_box->Note("19");
    },
    [](int32_t channel, int32_t item) {
      std::lock_guard guard(g_box->lock);
      g_box->Note("37 " + std::to_string(channel) + " " + std::to_string(item));
      if (g_box->channelInfoThrows) throw std::runtime_error("box gone mad");
      // The channel-count item answers the box's count; any other item answers the channel's
      // feature value, with caller display as the default.
      if (item == kChannelCountItem) return g_box->channels;
      return g_box->features.count(channel) ? g_box->features[channel] : kCallerDisplayFeature;
    },
    [](int32_t channel, int32_t action, int32_t, CallerIdCallback callback, intptr_t, intptr_t) {
      std::lock_guard guard(g_box->lock);
      g_box->Note("34 " + std::to_string(channel) + " " + std::to_string(action));
      // Registering stores the callback for the channel; any other action, such as 34 on close,
      // removes it.
      if (action == kRegisterCallback)
        g_box->callbacks[channel] = callback;
      else
        g_box->callbacks.erase(channel);
      return 0;
    },
    [](int32_t channel, int32_t parameter, int32_t value) {
      std::lock_guard guard(g_box->lock);
      g_box->Note("22 " + std::to_string(channel) + " " + std::to_string(parameter) + " " +
                  std::to_string(value));
      return 0;
    },
    [] {
      std::lock_guard guard(g_box->lock);
      g_box->Note("200");
      return g_box->lastError;
    },
};

class LandlineCaptureTest : public ::testing::Test {
 protected:
  LandlineCaptureTest() { g_box = &box_; }
  ~LandlineCaptureTest() override { g_box = nullptr; }

  // Built on first use, so a test can set loadError_ or the box before the library is first
  // loaded; each load attempt adds to loads_.
  LandlineCapture& Capture() {
    if (!capture_) {
      capture_ = std::make_unique<LandlineCapture>(
          [this](std::string* error) -> const CallerIdOps* {
            ++loads_;
            if (!loadError_.empty()) *error = loadError_;
            return loadError_.empty() ? &kFakeOps : nullptr;
          },
          recorder_.Links(), ring_);
      // The main window handles the watch thread's sends.
      recorder_.onSend = [this](uint64_t kind) { capture_->HandleDeviceMessage(kind); };
    }
    return *capture_;
  }
  std::vector<std::string> Calls() {
    std::lock_guard guard(box_.lock);
    return box_.calls;
  }
  size_t SendsOf(uint64_t kind) {
    size_t count = 0;
    // The message kind is element 1 of each recorded send.
    for (const auto& sent : recorder_.Sends()) count += sent[1] == static_cast<int64_t>(kind);
    return count;
  }

  FakeBox box_;
  CallerRing ring_{36};
  TelephonyRecorder recorder_;
  std::string loadError_;
  int loads_ = 0;
  std::unique_ptr<LandlineCapture> capture_;  // last: gone before what it uses
};

const std::vector<std::string> kOpenOneChannel = {"37 0 4", "34 0 32", "22 0 3 5", "22 0 52 7"};

TEST_F(LandlineCaptureTest, OpenFailuresShowTheirMessages) {
  struct Case {
    const char* name;
    std::deque<int32_t> openResults;
    int32_t channels;
    bool channelInfoThrows;
    std::vector<std::string> messages;
    std::vector<std::string> calls;
  };
  // By these cases a failed open is closed with 19 and, after a total of two attempts, reported
  // with the last error (200). After a good open the channel count (item 7) is asked, and no
  // channels counts as a failure. A throw from the library gives the restart message without
  // asking for the error.
  const Case cases[] = {
      {"library failed",
       {kCallerIdLibraryFailed},
       1,
       false,
       {"DLL出错", kOpenFailed + "7"},
       {"18", "19", "200"}},
      {"failed twice", {0, -1}, 1, false, {kOpenFailed + "7"}, {"18", "19", "18", "19", "200"}},
      {"no channels", {1}, 0, false, {kOpenFailed + "7"}, {"18", "37 0 7", "19", "200"}},
      {"a broken library", {1}, 1, true, {"固话捕捉打开失败，请重启软件"}, {"18", "37 0 7", "19"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBox box;
    box.openResults = c.openResults;
    box.lastError = 7;
    box.channels = c.channels;
    box.channelInfoThrows = c.channelInfoThrows;
    // The fake operations now use this case's box; the global goes back to the fixture's box after
    // the loop.
    g_box = &box;
    TelephonyRecorder recorder;
    // Built directly with a loader that always succeeds, so StartRequested makes the open attempt
    // itself.
    LandlineCapture capture([](std::string*) { return &kFakeOps; }, recorder.Links(), ring_);
    capture.StartRequested();
    EXPECT_FALSE(capture.IsOpen());
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    for (const Message& message : recorder.Messages()) {
      texts.push_back(message.text);
      captions.push_back(message.caption);
    }
    EXPECT_EQ(texts, c.messages);
    EXPECT_EQ(captions, std::vector<std::string>(c.messages.size(), kMessageBoxCaption));
    EXPECT_EQ(box.calls, c.calls);
  }
  g_box = &box_;
}

TEST_F(LandlineCaptureTest, AMissingLibraryIsReportedAndTriedAgain) {
  // A load failure shows "DLL出错" once and logs the loader's error. Nothing is remembered, so the
  // next OpenCapture loads again.
  loadError_ = "libqnviccub.so: cannot open shared object file";
  EXPECT_FALSE(Capture().OpenCapture());
  EXPECT_EQ(recorder_.Messages(), (std::vector<Message>{{"DLL出错", kMessageBoxCaption}}));
  EXPECT_EQ(recorder_.Logs(),
            (std::vector<std::u16string>{u"load libqnviccub.so failed: libqnviccub.so: cannot open "
                                         u"shared object file"}));
  loadError_.clear();
  EXPECT_TRUE(Capture().OpenCapture());
  EXPECT_EQ(loads_, 2);
  EXPECT_TRUE(Capture().OpenCapture());  // open already: nothing is asked again
  // One open call across three OpenCapture calls: the failed load never reached the box, and the
  // open capture skips it.
  EXPECT_EQ(box_.Count("18"), 1);
}

TEST_F(LandlineCaptureTest, AChannelWithoutCallerDisplayIsWarnedAboutAndOpened) {
  box_.channels = 2;
  // Only channel 1 lacks caller display: the warning is shown once and the channel is still
  // registered.
  box_.features[1] = 0;
  ASSERT_TRUE(Capture().OpenCapture());
  EXPECT_EQ(recorder_.Messages(), (std::vector<Message>{{kNoCallerDisplay, kMessageBoxCaption}}));
  // The count is asked once on channel 0, then each channel in order gets its feature check,
  // callback registration and two parameter settings.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"18", "37 0 7", "37 0 4", "34 0 32", "22 0 3 5", "22 0 52 7",
                                      "37 1 4", "34 1 32", "22 1 3 5", "22 1 52 7"}));
}

TEST_F(LandlineCaptureTest, CallsFillTheRingRoundRobinAndPostTheSlot) {
  ASSERT_TRUE(Capture().OpenCapture());
  const char* numbers[] = {"0139-1234-5678",
                           "+86 139 1234 5678",
                           "010-88886666",
                           "0571-88886666",
                           "1",
                           "2",
                           "3",
                           "4",
                           "5"};
  // Nine calls into the eight-slot ring fill slots 0 to 7, then 0 again, so slot 0 ends up with
  // the ninth number, "5".
  for (const char* number : numbers) EXPECT_TRUE(box_.Fire(0, kCallerNumberEvent, number));
  // Posts arrive asynchronously, hence the wait for all nine before comparing.
  ASSERT_TRUE(WaitFor([this] { return recorder_.Posts().size() == 9; }, 10));
  std::vector<TelephonyRecorder::WindowMessage> expected;
  for (int64_t slot : {0, 1, 2, 3, 4, 5, 6, 7, 0})
    expected.push_back({kUmPhoneCall, slot, kPhoneCallLandlineRing});
  EXPECT_EQ(recorder_.Posts(), expected);
  EXPECT_EQ(ring_.Read(0), "5");
  EXPECT_EQ(ring_.Read(1), "13912345678");
  EXPECT_EQ(ring_.Read(2), "01088886666");
  EXPECT_EQ(ring_.Read(3), "057188886666");

  // The library's pointers are read within their bounds, or not at all.
  std::vector<char> unterminated(kLandlineEventBytes, '9');
  EXPECT_TRUE(box_.Fire(0, kCallerNumberEvent, unterminated.data()));
  EXPECT_TRUE(box_.Fire(0, kCallerNumberEvent, nullptr));
  ASSERT_TRUE(WaitFor([this] { return recorder_.Posts().size() == 11; }, 10));
  // The unterminated 600-byte text fills slot 1 with 35 nines, and a null data pointer stores an
  // empty number in slot 2; both still post.
  EXPECT_EQ(ring_.Read(1), std::string(35, '9'));
  EXPECT_EQ(ring_.Read(2), "");

  // A device error is only logged; other events change nothing.
  EXPECT_TRUE(box_.Fire(0, kDeviceEvent, nullptr, kDeviceErrorValue));
  EXPECT_TRUE(box_.Fire(0, kDeviceEvent, nullptr, 2));
  EXPECT_TRUE(box_.Fire(0, 77, "123"));
  // Only the device-error value is logged; neither the other device value nor unknown event 77
  // posts or leaves the normal state.
  EXPECT_EQ(recorder_.Logs(), std::vector<std::u16string>{u"device error"});
  EXPECT_EQ(recorder_.Posts().size(), 11u);
  EXPECT_EQ(Capture().State(), kLandlineNormal);
}

// Unplugged: the watch closes the capture, then tries to open it every
// second; once the box is back the callbacks are registered again and calls
// arrive, without the page doing anything.
TEST_F(LandlineCaptureTest, UnpluggingAndPluggingBackBringsCallsBack) {
  box_.channels = 2;
  ASSERT_TRUE(Capture().OpenCapture());
  // The count drops to 0 before the unplug events, so the close cannot ask the box about any
  // channel, which the IsOpen check below covers.
  box_.SetChannels(0);
  EXPECT_TRUE(box_.Fire(0, kBoxUnpluggedEvent));
  EXPECT_TRUE(box_.Fire(1, kBoxUnpluggedEvent));
  EXPECT_EQ(Capture().State(), kLandlineUnplugged);
  // The first retry send means the watch has already closed the capture.
  ASSERT_TRUE(WaitFor([this] { return SendsOf(kLandlineTryOpen) >= 1; }, 10));
  EXPECT_FALSE(Capture().IsOpen());        // closed although no channel could be asked
  EXPECT_EQ(SendsOf(kLandlineClose), 1u);  // one watch for both channels

  box_.SetChannels(2);
  // The watch logs "quit scan thread" as it stops after a successful reopen.
  ASSERT_TRUE(WaitFor([this] { return recorder_.Logged(u"quit scan thread"); }, 10));
  EXPECT_EQ(Capture().State(), kLandlineNormal);
  EXPECT_TRUE(Capture().IsOpen());
  for (const char* registration : {"34 0 32", "34 1 32", "22 1 52 7"})
    EXPECT_EQ(box_.Count(registration), 2) << registration;  // once per open

  EXPECT_TRUE(box_.Fire(1, kCallerNumberEvent, "02988887777"));
  ASSERT_TRUE(WaitFor([this] { return recorder_.Posts().size() == 1; }, 10));
  EXPECT_EQ(recorder_.Posts()[0][2], kPhoneCallLandlineRing);
  // The slot comes from the post's second field, so the number is read wherever the ring put it.
  EXPECT_EQ(ring_.Read(static_cast<size_t>(recorder_.Posts()[0][1])), "02988887777");
  EXPECT_EQ(recorder_.Logs(),
            (std::vector<std::u16string>{u"plug out", u"plug out", u"quit scan thread"}));
}

TEST_F(LandlineCaptureTest, StoppingWhileUnpluggedEndsTheWatch) {
  ASSERT_TRUE(Capture().OpenCapture());
  box_.SetChannels(0);
  EXPECT_TRUE(box_.Fire(0, kBoxUnpluggedEvent));
  ASSERT_TRUE(WaitFor([this] { return SendsOf(kLandlineClose) == 1; }, 10));
  // Stopping during the unplugged wait ends the watch without a reopen, leaving the state normal
  // and the capture closed.
  Capture().StopRequested();
  // The watch wakes at the change instead of finishing its second.
  EXPECT_TRUE(WaitFor([this] { return recorder_.Logged(u"quit scan thread"); }, 5));
  EXPECT_EQ(Capture().State(), kLandlineNormal);
  EXPECT_FALSE(Capture().IsOpen());
}

TEST_F(LandlineCaptureTest, CloseRemovesTheCallbacksAndClosesOnce) {
  box_.channels = 2;
  ASSERT_TRUE(Capture().OpenCapture());
  box_.calls.clear();
  Capture().CloseCapture();
  Capture().CloseCapture();
  // One close: the count is asked, each channel's callback is removed with action 34, and the box
  // is closed with 19; the second CloseCapture adds nothing.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"37 0 7", "34 0 34", "34 1 34", "19"}));
  EXPECT_FALSE(Capture().IsOpen());
  EXPECT_FALSE(box_.Fire(0, kCallerNumberEvent, "1"));  // no callback left
}

}  // namespace
}  // namespace vorna::test
