// The mobile capture on a loopback test port: calls, muting, datagrams that
// are not calls, a port held by another program, a socket that cannot be made.
#include "telephony/mobile_capture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "telephony/telephony.h"
#include "telephony_recorder.h"
#include "udp_ports.h"

namespace vorna::test {
namespace {

class MobileCaptureTest : public ::testing::Test {
 protected:
  MobileCapture& Capture(std::function<int()> openSocket = {}) {
    capture_ = std::make_unique<MobileCapture>(MobileCapture::Options{port_, std::move(openSocket)},
                                               recorder_.Links(), ring_);
    return *capture_;
  }
  // Sends a call and waits for its post; the slot it went to.
  int64_t CallAndWait(const std::string& number) {
    const size_t before = recorder_.Posts().size();
    SendUdpDatagram(port_, "tel:" + number);
    if (!WaitFor([&] { return recorder_.Posts().size() > before; }, 10)) return -1;
    return recorder_.Posts().back()[1];
  }

  const uint16_t port_ = FreeUdpPort();
  CallerRing ring_{64};
  TelephonyRecorder recorder_;
  std::unique_ptr<MobileCapture> capture_;  // last: its thread ends before the rest goes
};

TEST_F(MobileCaptureTest, StopMutesThePostsWhileTheRingStillFills) {
  MobileCapture& capture = Capture();
  capture.Start();
  ASSERT_TRUE(WaitFor([this] { return UdpPortBound(port_); }));
  EXPECT_EQ(CallAndWait("+8613912345678"), 0);
  EXPECT_EQ(ring_.Read(0), "13912345678");
  EXPECT_EQ(recorder_.Posts()[0], (TelephonyRecorder::WindowMessage{kUmPhoneCall, 0, 0}));

  capture.Stop();
  SendUdpDatagram(port_, "tel:123");
  ASSERT_TRUE(WaitFor([this] { return ring_.Read(1) == "123"; }));
  capture.Start();  // unmutes; the thread already runs
  EXPECT_EQ(CallAndWait("456"), 2);
  EXPECT_EQ(recorder_.Posts().size(), 2u);  // nothing for slot 1
  EXPECT_TRUE(capture.Running());
}

TEST_F(MobileCaptureTest, DatagramsThatAreNotCallsLeaveTheRingAlone) {
  for (int i = 0; i < 8; ++i) ring_.Store("waiting" + std::to_string(i));
  Capture().Start();
  ASSERT_TRUE(WaitFor([this] { return UdpPortBound(port_); }));
  for (const char* junk : {"hello", "TEL:1", "", "te"}) SendUdpDatagram(port_, junk);
  SendUdpDatagram(port_, std::string(200, 'x'));
  EXPECT_EQ(CallAndWait("5"), 0);  // the junk before it took no slot
  EXPECT_EQ(ring_.Read(0), "5");
  EXPECT_EQ(ring_.Read(1), "waiting1");
  EXPECT_EQ(recorder_.Posts().size(), 1u);
}

TEST_F(MobileCaptureTest, AHeldPortNamesItsHolderOnceAndALaterStartBinds) {
  PortHolder::Sockets sockets;
  sockets.udp6 = HasIpv6();
  if (!sockets.udp6) std::fprintf(stderr, "no IPv6 here: the holder holds only the IPv4 port\n");
  PortHolder holder("tillmate", port_, sockets);
  ASSERT_TRUE(holder.Holding());

  MobileCapture& capture = Capture();
  capture.Start();
  ASSERT_TRUE(WaitFor([&] { return !capture.Running(); }));
  EXPECT_EQ(recorder_.Messages(),
            (std::vector<Message>{
                {"请关闭以下应用后，再次启动手机捕捉功能\n\ntillmate\n", kMessageBoxCaption}}));

  holder.Release();
  capture.Start();
  ASSERT_TRUE(WaitFor([this] { return UdpPortBound(port_); }));
  EXPECT_EQ(CallAndWait("13912345678"), 0);
  EXPECT_EQ(recorder_.Messages().size(), 1u);
}

TEST_F(MobileCaptureTest, ASocketThatCannotBeMadeLetsALaterStartTryAgain) {
  int attempts = 0;
  MobileCapture& capture = Capture(
      [&attempts] { return ++attempts == 1 ? -1 : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
  capture.Start();
  ASSERT_TRUE(WaitFor([&] { return !capture.Running(); }));
  EXPECT_EQ(recorder_.Messages(), (std::vector<Message>{{"创建UDP套接字失败", ""}}));
  capture.Start();
  ASSERT_TRUE(WaitFor([this] { return UdpPortBound(port_); }));
  EXPECT_EQ(CallAndWait("1"), 0);
}

// The process's capture listens until the process ends: exit with the thread
// blocked in its receive and calls still arriving neither hangs nor crashes.
TEST(MobileCaptureExit, ExitWhileCallsArrive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint16_t port = FreeUdpPort();
  EXPECT_EXIT(
      {
        setenv("VORNA_MOBILE_PORT", std::to_string(port).c_str(), 1);
        ProcessTelephony().StartMobileCapture();
        if (!WaitFor([port] { return UdpPortBound(port); })) std::_Exit(3);
        std::thread([port] {
          for (;;) SendUdpDatagram(port, "tel:13912345678");
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ShutDownTelephony();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorna::test
