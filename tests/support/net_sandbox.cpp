/*
 * Forks children that test inside fresh mount and network namespaces, and builds what they use
 * there: overlays and tmpfs mounts, fresh files, a UDP name socket that never answers, and a
 * veth-linked peer namespace. EchoResponder dups the PeerNamespace handle and runs Serve on its
 * own thread, which joins that namespace and answers or drops ICMP echo requests by the
 * per-address Script set through Answer. scripts_ and requests_ are shared by the test thread and
 * Serve under mutex_. stop_ and the wake_ eventfd end the loop from the destructor. PeerNamespace
 * must outlive its responders, and all of it needs EnterPrivateNamespaces first.
 */
#include "net_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorna::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr char kPeerName[] = "vorna-peer";

// Monotonic milliseconds, so deadlines are not moved by changes to the wall clock.
int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Returns the address in network byte order, the same form as the addresses memcpy'd from packets
// in Serve, so both can key the same maps.
uint32_t AddressOf(const std::string& text) {
  in_addr address{};
  inet_pton(AF_INET, text.c_str(), &address);
  return address.s_addr;
}

// Internet checksum: big-endian 16-bit words are summed, an odd last byte counts as a high byte,
// and carries are folded back in. Bytes 0x12 0x34 0x56 sum to 0x1234 + 0x5600 = 0x6834, giving
// ~0x6834 = 0x97CB.
uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += uint32_t{data[i]} << 8 | data[i + 1];
  if (size % 2) sum += uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Polls every 20 ms. Returns the exit code, or 128 plus the signal, or -1 when waitpid fails.
// After the deadline it kills and reaps the child and returns -2.
int WaitStatus(pid_t pid, int timeoutSeconds) {
  const int64_t deadline = NowMs() + int64_t{timeoutSeconds} * 1000;
  int status = 0;
  for (;;) {
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0 && errno != EINTR) return -1;
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    usleep(20 * 1000);
  }
}

}  // namespace

bool CanMakeNamespaces() { return geteuid() == 0; }

bool EnterPrivateNamespaces() {
  // Without unshare succeeding nothing below is done; the process stays in the host's namespaces.
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
  // Recursive private propagation keeps every mount made from here on (tmpfs, overlays, binds) out
  // of the host's mount table.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (!Shell("ip link set lo up")) return false;
  if (!MountTmpfs("/run")) return false;
  // chmod repeats the sticky world-writable mode because mkdir's mode is masked by the umask;
  // /run/netns is where ip netns keeps its handles, and the tmpfs just hid the host's.
  return mkdir("/run/lock", 01777) == 0 && chmod("/run/lock", 01777) == 0 &&
         mkdir("/run/netns", 0755) == 0;
}

void RunInPrivateNamespaces(const std::function<void()>& body, int timeoutSeconds) {
  // Buffered output is flushed before fork so the child does not print it a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit 2 means the namespaces could not be made, 1 a failed expectation inside body, 0
    // success.
    int status = 2;
    if (!EnterPrivateNamespaces()) {
      std::fprintf(stderr, "cannot enter private namespaces: %s\n", std::strerror(errno));
    } else {
      body();
      status = ::testing::Test::HasFailure() ? 1 : 0;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips atexit handlers and static destructors, which belong to the parent test process.
    _exit(status);
  }
  const int status = WaitStatus(pid, timeoutSeconds);
  EXPECT_EQ(status, 0) << (status == -2 ? "the namespace child did not end in time"
                                        : "the namespace child failed (see above)");
}

bool DropToNobody() {
  // Order matters: after setuid the process may no longer change its groups or gid.
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

int RunAsNobody(const std::function<int()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // 126 tells the parent the drop to nobody failed before body ran.
    if (!DropToNobody()) _exit(126);
    int result = body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
  }
  return WaitStatus(pid, 120);
}

bool MountTmpfs(const std::string& folder) {
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0755") == 0;
}

bool OverlayFolder(const std::string& folder) {
  // Counter gives each overlay its own upper and work folders under /run, the tmpfs
  // EnterPrivateNamespaces made, so nothing written through the overlay reaches the folder's real
  // contents.
  static int count = 0;
  const std::string base = "/run/vorna-overlay-" + std::to_string(++count);
  const std::string upper = base + "/upper", work = base + "/work";
  if (mkdir(base.c_str(), 0755) != 0 || mkdir(upper.c_str(), 0755) != 0 ||
      mkdir(work.c_str(), 0755) != 0)
    return false;
  const std::string options = "lowerdir=" + folder + ",upperdir=" + upper + ",workdir=" + work;
  // The folder is both the lower layer and the mount point, so its old contents stay visible and
  // writes land in upper.
  return mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) == 0;
}

bool PutFile(const std::string& path, const std::string& bytes, mode_t mode) {
  // Removing first means a symbolic link at path is deleted rather than followed; O_EXCL then
  // fails if anything appears there again.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fchmod(fd, mode) == 0;
  return close(fd) == 0 && ok;
}

bool Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system returns -1 when no shell could be started; a shell killed by a signal also counts
  // as failure.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool UseLocalNameServer() {
  return PutFile("/etc/resolv.conf", "nameserver 127.0.0.1\n") &&
         PutFile("/etc/nsswitch.conf",
                 "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n");
}

SilentNameServer::SilentNameServer() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 53 needs privilege or a free port; on failure fd_ becomes -1 and Listening() is
  // false. Queries sent to the open socket are never read, so resolvers wait until their own
  // timeout.
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SilentNameServer::~SilentNameServer() {
  if (fd_ >= 0) close(fd_);
}

PeerNamespace::PeerNamespace() {
  const std::string peer = kPeerName;
  const bool made =
      Shell("ip netns add " + peer) &&
      Shell("ip link add vorna-a type veth peer name vorna-b netns " + peer) &&
      Shell("ip addr add 10.77.0.1/24 dev vorna-a && ip link set vorna-a up") &&
      Shell("ip route add 10.78.0.0/16 via 10.77.0.2") &&
      Shell("ip -n " + peer + " link set lo up") &&
      Shell("ip -n " + peer + " addr add 10.77.0.2/24 dev vorna-b") &&
      Shell("ip -n " + peer + " link set vorna-b up") &&
      Shell("ip -n " + peer + " route add local 10.78.0.0/16 dev lo") &&
      Shell("ip netns exec " + peer + " sh -c 'echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all'");
  // The file under /run/netns is the namespace handle that EchoResponder passes to setns.
  if (made) fd_ = open(("/run/netns/" + peer).c_str(), O_RDONLY | O_CLOEXEC);
}

PeerNamespace::~PeerNamespace() {
  if (fd_ >= 0) close(fd_);
}

EchoResponder::EchoResponder(const PeerNamespace& peer) {
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!peer.Ready() || wake_ < 0) return;
  // The thread gets its own descriptor and closes it after setns, so the PeerNamespace's fd_ stays
  // open.
  const int peerFd = dup(peer.Fd());
  thread_ = std::thread([this, peerFd] { Serve(peerFd); });
  // Waits at most 500 × 10 ms = 5 s for Serve to report its sockets ready or its failure.
  for (int i = 0; i < 500 && !ready_ && !stop_; ++i) usleep(10 * 1000);
}

EchoResponder::~EchoResponder() {
  stop_ = true;
  const uint64_t one = 1;
  // The eventfd write wakes a Serve blocked in poll so it sees stop_ without waiting out the
  // timeout.
  if (wake_ >= 0 && write(wake_, &one, sizeof(one)) < 0) {
  }
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) close(wake_);
}

void EchoResponder::Answer(const std::string& address, const Script& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[AddressOf(address)] = script;
  // The request count resets, so the script's answers list applies again from the next request.
  requests_[AddressOf(address)] = 0;
}

void EchoResponder::Silence(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.erase(AddressOf(address));
}

int EchoResponder::Requests(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = requests_.find(AddressOf(address));
  return found == requests_.end() ? 0 : found->second;
}

struct EchoResponder::Pending {
  int64_t due;
  uint32_t to;
  std::vector<uint8_t> packet;
};

// Receives IPv4 packets carrying ICMP, answers echo requests whose destination has a script, and
// holds each reply in pending until its delay has passed.
void EchoResponder::Serve(int peerFd) {
  // Only this thread moves into the peer namespace; its sockets stay there.
  const bool entered = setns(peerFd, CLONE_NEWNET) == 0;
  close(peerFd);
  const int receiver = entered ? socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
  // IPPROTO_RAW: we write the IP header, so a reply can come from any address.
  const int sender = entered ? socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW) : -1;
  if (receiver < 0 || sender < 0) {
    stop_ = true;
    if (receiver >= 0) close(receiver);
    if (sender >= 0) close(sender);
    return;
  }
  ready_ = true;
  std::vector<Pending> pending;
  uint8_t buffer[2048];
  while (!stop_) {
    int64_t wait = 100;
    // poll waits at most 100 ms, less when a pending reply is due sooner; an overdue one gives 0.
    for (const auto& p : pending) wait = std::min(wait, std::max<int64_t>(0, p.due - NowMs()));
    pollfd fds[2] = {{receiver, POLLIN, 0}, {wake_, POLLIN, 0}};
    poll(fds, 2, static_cast<int>(wait));
    if (fds[0].revents & POLLIN) {
      ssize_t n = recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT);
      // Low nibble of the first byte is the IPv4 header length in 32-bit words: 5 gives 20 bytes.
      // At least 8 ICMP bytes must follow, and type 8 is an echo request.
      const size_t header = n > 0 ? size_t{buffer[0] & 0x0Fu} * 4 : 0;
      if (n > 0 && static_cast<size_t>(n) >= header + 8 && buffer[header] == 8) {
        uint32_t source, destination;
        // Bytes 12 and 16 of the IPv4 header hold the source and destination addresses.
        std::memcpy(&source, buffer + 12, 4);
        std::memcpy(&destination, buffer + 16, 4);
        std::lock_guard<std::mutex> lock(mutex_);
        // Every request is counted, scripted or not; nth is the count before this one. With
        // answers {false, true} and answerRest false, the first is dropped, the second answered,
        // every later one dropped.
        const int nth = requests_[destination]++;
        auto script = scripts_.find(destination);
        if (script != scripts_.end()) {
          const Script& s = script->second;
          const bool answer =
              static_cast<size_t>(nth) < s.answers.size() ? s.answers[nth] : s.answerRest;
          if (answer) {
            const size_t icmpSize = static_cast<size_t>(n) - header;
            std::vector<uint8_t> reply(20 + icmpSize, 0);
            // Version 4 with a 20-byte header; the total length is stored big-endian in bytes 2
            // and 3. The kernel fills in the IP header checksum for IPPROTO_RAW sockets.
            reply[0] = 0x45;
            reply[2] = static_cast<uint8_t>(reply.size() >> 8);
            reply[3] = static_cast<uint8_t>(reply.size());
            reply[6] = 0x40;  // don't fragment
            reply[8] = 64;    // ttl
            reply[9] = IPPROTO_ICMP;
            const uint32_t from = s.from.empty() ? destination : AddressOf(s.from);
            std::memcpy(reply.data() + 12, &from, 4);
            std::memcpy(reply.data() + 16, &source, 4);
            uint8_t* icmp = reply.data() + 20;
            std::memcpy(icmp, buffer + header, icmpSize);
            icmp[0] = 0;  // echo reply
            icmp[2] = icmp[3] = 0;
            // Byte 6 of an ICMP echo message is the high byte of its sequence number.
            if (s.otherSequence) icmp[6] ^= 0x5A;
            // Checksum is computed with its own field zeroed, as set just above.
            const uint16_t sum = Checksum(icmp, icmpSize);
            icmp[2] = static_cast<uint8_t>(sum >> 8);
            icmp[3] = static_cast<uint8_t>(sum);
            pending.push_back({NowMs() + s.delayMs, source, std::move(reply)});
          }
        }
      }
    }
    const int64_t now = NowMs();
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = it->to;
      sendto(sender, it->packet.data(), it->packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
      // erase returns the next element, so the loop goes on without skipping any reply.
      it = pending.erase(it);
    }
  }
  close(receiver);
  close(sender);
}

}  // namespace vorna::test
