/*
 * Drives a WindowChannelListener over its socket endpoint with several kinds of peer: posts and
 * sends from other threads and from the owner thread, raw connections writing malformed or stalled
 * frames, a peer of another user, and crowds of idle or reconnecting connections. Each test gets a
 * fresh GLib main context, pushed as the thread default before the listener is made. The listener
 * therefore dispatches only while RunUntil iterates that context on the test thread. This is why
 * threads that post or send are joined after the wait, not before it.
 */
#include "platform/window_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace vorna {
namespace {

// A listener dispatching on this test's own main context.
class ChannelTest : public ::testing::Test {
 protected:
  // The title carries the pid and the test name, so concurrent runs and successive tests each
  // claim an identity of their own.
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    title_ = "test window " + std::to_string(getpid()) + " " +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each message is recorded in arrival order. The procedure's result, or 0 when none is set, is
    // what a send gets back.
    listener_ = WindowChannelListener::Create("TESTCLASS", title_, [this](const WindowMessage& m) {
      received_.push_back(m);
      return procedure_ ? procedure_(m) : int64_t{0};
    });
    ASSERT_TRUE(listener_);
    window_ = FindWindowByClassAndTitle("TESTCLASS", title_);
    ASSERT_TRUE(window_);
  }
  // The listener goes first, while its context is still the thread default. Only then is the
  // context popped and released.
  void TearDown() override {
    listener_.reset();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // Runs the loop until `done` holds or a generous bound passes.
  bool RunUntil(const std::function<bool()>& done) {
    // 20 seconds leaves room for the roughly 5 second stall timeout in the test below. The 200 µs
    // sleep keeps the loop from spinning.
    gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(context_, FALSE);
      g_usleep(200);
    }
    // done() is checked once more after the loop, so a predicate must still hold when called
    // again.
    return done();
  }
  // A raw connection, for frames no client of ours would write.
  int RawConnect() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = listener_->Endpoint();
    // sun_path[0] stays zero, so this uses the Linux abstract namespace. The address length covers
    // the leading zero plus the name, with no terminating NUL.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    connect(fd, reinterpret_cast<sockaddr*>(&address),
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    return fd;
  }

  // A 40-byte header: a 4-byte magic at offset 0, the kind at byte 4, and the payload size at
  // bytes 36 to 39. Both integers are copied in host byte order.
  static std::string FrameHeader(uint32_t magic, uint8_t kind, uint32_t payloadSize) {
    std::string h(40, '\0');
    std::memcpy(h.data(), &magic, 4);
    h[4] = static_cast<char>(kind);
    std::memcpy(h.data() + 36, &payloadSize, 4);
    return h;
  }

  GMainContext* context_ = nullptr;
  std::string title_;
  std::unique_ptr<WindowChannelListener> listener_;
  WindowHandle window_;
  std::vector<WindowMessage> received_;
  std::function<int64_t(const WindowMessage&)> procedure_;
};

TEST_F(ChannelTest, PostedMessagesArriveInOrderFromEachSender) {
  constexpr int kCount = 150;
  std::vector<std::thread> senders;
  for (int sender = 0; sender < 2; ++sender)
    senders.emplace_back([this, sender] {
      for (int i = 0; i < kCount; ++i) PostWindowMessage(window_, 32601 + sender, i, -i);
    });
  // The senders are joined only after all 300 messages arrive, because nothing is dispatched until
  // this thread runs the loop.
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 2 * kCount; }));
  for (auto& t : senders) t.join();
  int64_t next[2] = {0, 0};
  for (const auto& m : received_) {
    // Message 32601 maps to sender 0 and 32602 to sender 1. Each sender's wParam must then count
    // 0, 1, 2, … and its lParam the negatives, with no gap or reordering.
    int sender = static_cast<int>(m.message - 32601);
    ASSERT_EQ(m.wParam, static_cast<uint64_t>(next[sender]));
    ASSERT_EQ(m.lParam, -next[sender]);
    ++next[sender];
  }
}

TEST_F(ChannelTest, SendReturnsTheProcedureResultAndCopyDataArrivesIntact) {
  procedure_ = [](const WindowMessage& m) -> int64_t {
    if (m.message == kWmCopyData) return static_cast<int64_t>(m.payload.size()) + 30;
    return static_cast<int64_t>(m.wParam) * 2 + m.lParam;
  };
  std::vector<uint8_t> payload(300000);
  std::mt19937 random(7);
  for (auto& b : payload) b = static_cast<uint8_t>(random());
  std::atomic<int64_t> sendResult{-1}, copyResult{-1};
  std::thread sender([&] {
    sendResult = SendWindowMessage(window_, 32608, 21, 3);
    copyResult = SendCopyData(window_, 6326, 6326, payload.data(), payload.size()).value_or(-2);
  });
  ASSERT_TRUE(RunUntil([&] { return copyResult != -1; }));
  sender.join();
  // The send's procedure result is 21 * 2 + 3 = 45. The copy's result is 300000 + 30 = 300030.
  EXPECT_EQ(sendResult, 45);
  EXPECT_EQ(copyResult, static_cast<int64_t>(payload.size()) + 30);
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].wParam, 6326u);
  EXPECT_EQ(received_[1].copyDataKind, 6326u);
  EXPECT_EQ(received_[1].payload, payload);

  // Too large for a frame: not delivered, and the caller can tell.
  std::vector<uint8_t> oversized(kMaxChannelPayload + 1);
  // An empty optional means the payload was refused before anything was delivered.
  EXPECT_FALSE(SendCopyData(window_, 6326, 6326, oversized.data(), oversized.size()));
}

TEST_F(ChannelTest, OwnerThreadSendsDirectlyAndPostsInOrder) {
  procedure_ = [](const WindowMessage& m) { return static_cast<int64_t>(m.wParam) + 1; };
  // On the owner thread the send returns the procedure's result (41 + 1) without the loop being
  // run. The two posts still need iterations, and they arrive after the send, in order.
  EXPECT_EQ(SendWindowMessage(window_, 32608, 41, 0), 42);
  EXPECT_TRUE(PostWindowMessage(window_, 32606, 1, 0));
  EXPECT_TRUE(PostWindowMessage(window_, 32606, 2, 0));
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 3; }));
  EXPECT_EQ(received_[1].wParam, 1u);
  EXPECT_EQ(received_[2].wParam, 2u);
}

TEST_F(ChannelTest, OnlyOneWindowHoldsAnIdentity) {
  // A second listener for the same class and title is refused. Lookups of an unknown title or
  // class find nothing, and messages to an empty handle fail or return 0.
  EXPECT_FALSE(WindowChannelListener::Create("TESTCLASS", title_, nullptr));
  EXPECT_FALSE(FindWindowByClassAndTitle("TESTCLASS", title_ + " other"));
  EXPECT_FALSE(PostWindowMessage(WindowHandle{}, 32601, 0, 0));
  EXPECT_EQ(SendWindowMessage(FindWindowByClassAndTitle("NOCLASS", "none"), 1, 2, 3), 0);
}

TEST_F(ChannelTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  pid_t child = fork();
  if (child == 0) {
    // The child's exit codes: 3 if it cannot become uid/gid 65534, 4 if the write fails, 1 if any
    // answer arrives, 0 if the listener closes without one.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // A well-formed post over the socket: refused means no acknowledgement.
    int fd = RawConnect();
    std::string frame = FrameHeader(0x434D5756, 1, 0);
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) _exit(4);
    char ack[8];
    _exit(read(fd, ack, sizeof(ack)) > 0 ? 1 : 0);
  }
  int status = -1;
  bool ended = false;
  ASSERT_TRUE(
      RunUntil([&] { return ended || (ended = waitpid(child, &status, WNOHANG) == child); }));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign post must not be acknowledged";
  EXPECT_EQ(listener_->RefusedConnections(), 1u);
  EXPECT_TRUE(received_.empty());
}

TEST_F(ChannelTest, GarbageFramesAreRefusedAndTheChannelGoesOn) {
  auto header = FrameHeader;
  const std::string frames[] = {
      std::string(64, '\x7f'),                                // noise
      header(0x12345678, 1, 0),                               // wrong magic
      header(0x434D5756, 9, 0),                               // unknown kind
      header(0x434D5756, 1, 0x7FFFFFFF),                      // oversized
      header(0x434D5756, 1, 10) + "abc",                      // cut short
      header(0x434D5756, 1, 0) + "trailing bytes beyond it",  // longer than it says
  };
  size_t refused = 0;
  // Each frame gets its own connection. Shutting down the write side gives the listener
  // end-of-file, so the cut-short frame is refused at once rather than after the stall timeout,
  // and the refusal count rises by exactly one per frame.
  for (const std::string& frame : frames) {
    int fd = RawConnect();
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    shutdown(fd, SHUT_WR);
    ++refused;
    EXPECT_TRUE(RunUntil([&] { return listener_->RefusedFrames() == refused; }))
        << "frame " << refused;
    close(fd);
  }
  // After six refusals a normal post from another thread must still be delivered.
  std::atomic<bool> posted{false};
  std::thread poster([&] { posted = PostWindowMessage(window_, 32607, 0, 0); });
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 1; }));
  poster.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(received_[0].message, 32607u);
}

TEST_F(ChannelTest, AConnectionThatStallsIsDroppedAndTheChannelGoesOn) {
  int fd = RawConnect();
  // Only 20 of the header's 40 bytes are sent, and the connection is left open with no
  // end-of-file.
  std::string half = FrameHeader(0x434D5756, 1, 8).substr(0, 20);
  ASSERT_EQ(write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
  EXPECT_TRUE(RunUntil([&] { return listener_->RefusedFrames() == 1; }));  // after about 5 s
  char byte;
  EXPECT_EQ(read(fd, &byte, 1), 0) << "the listener closes its end";
  close(fd);
  std::atomic<bool> posted{false};
  std::thread poster([&] { posted = PostWindowMessage(window_, 32605, 0, 0); });
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 1; }));
  poster.join();
  EXPECT_TRUE(posted);
}

TEST_F(ChannelTest, SilentConnectionsNeverShutOutASender) {
  // More silent connections than the listener keeps: the longest silent go.
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(RawConnect());
  // 300 ms of loop iterations lets the listener accept all 300 connections before the posts begin.
  const gint64 settled = g_get_monotonic_time() + 300 * 1000;  // all of them accepted
  RunUntil([&] { return g_get_monotonic_time() > settled; });
  std::atomic<int> delivered{0};
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) delivered += PostWindowMessage(window_, 32601, i, 0) ? 1 : 0;
  });
  ASSERT_TRUE(RunUntil([&] { return received_.size() == 50; }));
  poster.join();
  EXPECT_EQ(delivered, 50);
  // The listener must have closed at least 300 - 256 = 44 of the silent connections. It refuses
  // none, since all come from the same user.
  EXPECT_GE(listener_->SilentConnectionsClosed(), 300u - 256u);
  EXPECT_EQ(listener_->RefusedConnections(), 0u);
  for (int fd : silent) close(fd);
}

TEST_F(ChannelTest, AProgramThatReconnectsAtOnceLeavesTheLoopRunning) {
  // Every connection the listener closes is opened again at once, so another
  // one always waits to be accepted. Posts must get through, and so must what
  // the loop runs at a lower priority than the channel (drawing, the engine's
  // messages), while the crowd is there.
  std::atomic<bool> stop{false};
  // The holder thread watches all 500 connections. Each one that turns readable was closed by the
  // listener (end-of-file), and it is replaced by a new connection at once.
  std::vector<pollfd> held(500, pollfd{-1, POLLIN, 0});
  for (pollfd& p : held) p.fd = RawConnect();
  std::thread holder([&] {
    while (!stop) {
      poll(held.data(), held.size(), 10);
      for (pollfd& p : held) {
        if (p.revents == 0) continue;
        close(p.fd);
        p.fd = RawConnect();
      }
    }
  });
  int drawn = 0;
  GSource* drawing = g_timeout_source_new(5);
  // This timer stands in for lower-priority work and fires about every 5 ms. At least 10 firings
  // must happen while the crowd stays connected.
  g_source_set_priority(drawing, G_PRIORITY_HIGH_IDLE + 20);
  g_source_set_callback(
      drawing,
      [](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &drawn, nullptr);
  g_source_attach(drawing, context_);
  std::atomic<int> delivered{0};
  std::thread poster([&] {
    for (int i = 0; i < 20; ++i) delivered += PostWindowMessage(window_, 32601, i, 0) ? 1 : 0;
  });
  const bool served = RunUntil([&] { return received_.size() == 20 && drawn >= 10; });
  // stop is set before the joins so the holder leaves its loop. The source is destroyed before
  // drawn goes out of scope.
  stop = true;
  poster.join();
  holder.join();
  g_source_destroy(drawing);
  g_source_unref(drawing);
  for (pollfd& p : held) close(p.fd);
  EXPECT_TRUE(served) << received_.size() << " posts arrived, the loop drew " << drawn
                      << " times";
  EXPECT_EQ(delivered, 20);
}

TEST_F(ChannelTest, SenderTriesAgainWhenRefusedOrClosedBeforeTheAnswer) {
  // Nobody listens for a moment, then a listener that closes the first
  // connection unanswered, then one that answers.
  const std::string endpoint = listener_->Endpoint();
  // Dropping the listener frees the endpoint name, so the sender's first attempts find nobody
  // listening.
  listener_.reset();
  std::atomic<int64_t> result{-1};
  std::thread sender([&] { result = SendCopyData(window_, 6326, 6326, "abc", 3).value_or(-2); });
  // After 150 ms this thread binds the same abstract name itself, standing in for a listener.
  g_usleep(150 * 1000);
  int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, endpoint.data(), endpoint.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + endpoint.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(server, 4), 0);
  // The first connection is closed unanswered, which makes the sender try again.
  close(accept(server, nullptr, nullptr));
  int second = accept(server, nullptr, nullptr);
  char frame[43];
  // 43 bytes is the 40-byte header plus the 3-byte payload "abc".
  ASSERT_EQ(recv(second, frame, sizeof(frame), MSG_WAITALL), 43);
  // An eight-byte answer with first byte 7 and the rest zero, which the sender must report as 7.
  const uint8_t reply[8] = {7};
  ASSERT_EQ(write(second, reply, sizeof(reply)), 8);
  sender.join();
  EXPECT_EQ(result, 7);
  close(second);
  close(server);

  // With nobody there at all, the sender gives up after its bounded retry.
  EXPECT_FALSE(PostWindowMessage(window_, 32601, 0, 0));
}

}  // namespace
}  // namespace vorna
