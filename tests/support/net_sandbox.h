#pragma once
// Network tests in namespaces of their own: a forked child gets fresh mount
// and network namespaces (loopback only, a tmpfs on /run), where a test may
// lay copy-on-write overlays over system folders, run a silent name server on
// 127.0.0.1:53, and reach a second namespace whose addresses answer ICMP
// echo only as the test's responder says. Nothing leaves the namespaces.
// Needs root; tests skip without it.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorna::test {

bool CanMakeNamespaces();  // root

#define VORNA_SKIP_WITHOUT_NAMESPACES()    \
  if (!::vorna::test::CanMakeNamespaces()) \
  GTEST_SKIP() << "needs root for network and mount namespaces"

// Moves this process (it must have one thread) into new mount and network
// namespaces: mounts private, loopback up, a tmpfs on /run with /run/lock.
bool EnterPrivateNamespaces();

// Runs `body` in a forked child inside new namespaces; a failed expectation
// there (printed by the child) fails the calling test.
void RunInPrivateNamespaces(const std::function<void()>& body, int timeoutSeconds = 120);

// Becomes the user and group "nobody", which leaves every capability behind.
bool DropToNobody();
// Runs `body` in a forked child as "nobody"; returns its return value, or -1.
int RunAsNobody(const std::function<int()>& body);

// Inside the namespaces.
bool OverlayFolder(const std::string& folder);  // copy-on-write; gone with the namespace
bool MountTmpfs(const std::string& folder);
// Writes `bytes` at `path` as a fresh regular file (a symbolic link there goes).
bool PutFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// `sh -c command`; true when it exited 0.
bool Shell(const std::string& command);
// /etc/resolv.conf naming 127.0.0.1 and nsswitch at "files dns" (needs /etc overlaid).
bool UseLocalNameServer();

// Binds UDP 127.0.0.1:53 and never answers: a name service that stays silent.
class SilentNameServer {
 public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  bool Listening() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A second network namespace behind a veth pair: this side 10.77.0.1, the
// other 10.77.0.2, and every address of 10.78.0.0/16 is the other side's own.
// The kernel there ignores echo requests; only an EchoResponder answers.
class PeerNamespace {
 public:
  PeerNamespace();
  ~PeerNamespace();
  PeerNamespace(const PeerNamespace&) = delete;
  PeerNamespace& operator=(const PeerNamespace&) = delete;
  bool Ready() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Answers echo requests sent into the peer namespace, per destination address.
class EchoResponder {
 public:
  struct Script {
    // Which requests to this address are answered, in order; past the end,
    // `answerRest`.
    std::vector<bool> answers;
    bool answerRest = true;
    int delayMs = 0;
    bool otherSequence = false;  // the reply carries a sequence the request did not
    std::string from;            // the reply's source; default the address pinged
  };

  explicit EchoResponder(const PeerNamespace& peer);
  ~EchoResponder();
  EchoResponder(const EchoResponder&) = delete;
  EchoResponder& operator=(const EchoResponder&) = delete;
  bool Running() const { return ready_; }

  // The script starts over with the next request to `address`.
  void Answer(const std::string& address, const Script& script);
  void Silence(const std::string& address);
  int Requests(const std::string& address) const;

 private:
  struct Pending;
  void Serve(int peerFd);

  mutable std::mutex mutex_;
  std::map<uint32_t, Script> scripts_;
  std::map<uint32_t, int> requests_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace vorna::test
