/*
 * Implements the window-message channel: a listener bound to an abstract Unix socket, and the
 * client calls that reach it. The listener accepts connections only from the same user id and
 * reads one frame from each. It queues the message and runs the procedure from an idle source on
 * its context. A post is answered with 0 as soon as it is queued; a send keeps its socket open
 * until the procedure's result is written back as 8 little-endian bytes. Each client message opens
 * a new connection and retries with growing pauses while it is refused. A thread that owns a
 * listener's context skips the socket through the process-wide registry g_localListeners.
 */
#include "platform/window_channel.h"

#include "platform/channel_frame.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace vorna {
namespace {

// A client waits this long for a post's acknowledgement and kSendReplyTimeoutMs for a send's
// result; running out of time ends delivery without a retry.
constexpr int kPostAckTimeoutMs = 5000;
constexpr int kSendReplyTimeoutMs = 30000;
// Counted from accept and never reset by later bytes: the whole frame must arrive within 5 s.
constexpr guint kIdleConnectionTimeoutMs = 5000;
// Normal use holds a handful of connections for a moment each. At this
// ceiling the connection silent longest makes room: a local program that
// holds connections open must not shut the page out of the main window.
constexpr size_t kMaxOpenConnections = 256;
// Out of file descriptors with nothing to close: accepting waits this long.
constexpr guint kAcceptPauseMs = 100;
// At most this many connections are taken, then accepting waits until the
// loop has nothing else to do. A program that reconnects as fast as it is
// closed would otherwise keep the accept source ready for ever, and the main
// loop runs nothing of lower priority than it: no page load, no engine
// message, no drawing.
constexpr int kAcceptsPerTurn = 32;
// A message the main window could not take (refused, or closed before the
// answer) is tried again, with growing pauses, for this long.
constexpr gint64 kDeliveryRetryUs = 2 * G_USEC_PER_SEC;
// Pauses double from the first to the longest: 10, 20, 40, 80, 160, 320, then 400 ms each, until
// kDeliveryRetryUs has passed.
constexpr gulong kFirstRetryPauseUs = 10 * 1000;
constexpr gulong kLongestRetryPauseUs = 400 * 1000;

// Builds an abstract-namespace address: sun_path[0] stays zero from the memset and the name
// follows without a terminator. The length counts only the bytes used, so a 10-byte endpoint gives
// offsetof(sun_path) + 11; the size check leaves room for the leading zero byte.
bool MakeAddress(const std::string& endpoint, sockaddr_un* address, socklen_t* length) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (endpoint.size() + 1 > sizeof(address->sun_path)) return false;
  // Abstract namespace: a leading zero byte, no file in the file system.
  std::memcpy(address->sun_path + 1, endpoint.data(), endpoint.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + endpoint.size());
  return true;
}

// Returns an empty UniqueFd on any failure, including a name too long or no listener bound to it.
UniqueFd Connect(const std::string& endpoint) {
  sockaddr_un address;
  socklen_t length;
  if (!MakeAddress(endpoint, &address, &length)) return UniqueFd();
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return UniqueFd();
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return UniqueFd();
  return fd;
}

// MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; short writes are
// continued until every byte is sent.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

enum class Reply { kReceived, kClosed, kTimedOut };

// The deadline is fixed once, so interrupted polls and partial reads never extend the total wait;
// under 1 ms left counts as timed out. A peer that hangs up, even after some bytes, gives kClosed.
Reply ReadReply(int fd, int timeoutMs, int64_t* result) {
  uint8_t reply[8];
  size_t have = 0;
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  while (have < sizeof(reply)) {
    int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
    if (left <= 0) return Reply::kTimedOut;
    pollfd p{fd, POLLIN, 0};
    int rc = poll(&p, 1, left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Reply::kClosed;
    if (rc == 0) return Reply::kTimedOut;
    ssize_t n = recv(fd, reply + have, sizeof(reply) - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Reply::kClosed;
    have += static_cast<size_t>(n);
  }
  uint64_t value = 0;
  // Little-endian: reply[0] is the lowest byte, matching SendResult.
  for (int i = 7; i >= 0; --i) value = (value << 8) | reply[i];
  *result = static_cast<int64_t>(value);
  return Reply::kReceived;
}

}  // namespace

// ---------------------------------------------------------------- listener

struct PendingMessage {
  // replyTo holds the accepted socket only for a send; for a post it stays empty.
  WindowMessage message;
  bool wantsReply = false;
  UniqueFd replyTo;  // send: where the result goes
};

// Stored in State::connections under its raw fd; rawFd and state let IdleTimeoutCallback, which
// receives only this struct, find and close it.
struct Connection {
  UniqueFd fd;
  std::vector<uint8_t> buffer;
  // CloseLongestSilent closes the connection with the smallest value.
  gint64 lastHeard = 0;  // accepted, or bytes last arrived (monotonic)
  GSource* readSource = nullptr;
  GSource* timeoutSource = nullptr;
  // What the idle time-out needs; lives as long as the connection's sources.
  WindowChannelListener::State* state = nullptr;
  int rawFd = -1;
};

// Shared by the listener object and, as a weak pointer, by g_localListeners. queueMutex guards
// queue and dispatchSource; everything else is touched only from the context's thread.
struct WindowChannelListener::State {
  std::string endpoint;
  Procedure procedure;
  GMainContext* context = nullptr;
  UniqueFd listenFd;
  GSource* acceptSource = nullptr;
  GSource* acceptPause = nullptr;
  GSource* dispatchSource = nullptr;
  std::map<int, std::unique_ptr<Connection>> connections;
  std::deque<PendingMessage> queue;
  std::mutex queueMutex;  // in-process posts from the owner thread may arrive re-entrantly
  size_t refusedConnections = 0;
  size_t refusedFrames = 0;
  size_t silentClosed = 0;
  // True while DispatchAll drains the queue, so a nested main loop inside the procedure does not
  // start a second drain.
  bool dispatching = false;

  ~State();
  void Enqueue(PendingMessage pending);
  void DispatchAll();
  void CloseConnection(int fd);
  void OnReadable(int fd);
  void Accept();
  bool CloseLongestSilent();
  void WatchForConnections();
  void PauseAccepting(GSource* resume);
};

namespace {

// Listeners of this process, so that the owner thread can reach its own window
// without a socket round trip (which would wait on itself).
std::mutex g_localMutex;
// Weak pointers keep the registry from holding a State alive; the listener's destructor erases its
// own entry.
std::map<std::string, std::weak_ptr<WindowChannelListener::State>> g_localListeners;

// Only the thread that owns the listener's context may skip the socket; any other thread gets null
// and uses the socket.
std::shared_ptr<WindowChannelListener::State> LocalListenerOnThisThread(
    const std::string& endpoint) {
  std::lock_guard lock(g_localMutex);
  auto it = g_localListeners.find(endpoint);
  if (it == g_localListeners.end()) return nullptr;
  auto state = it->second.lock();
  if (!state || !g_main_context_is_owner(state->context)) return nullptr;
  return state;
}

// DispatchAll has already dropped the reference and cleared dispatchSource, so the next Enqueue
// creates a fresh source.
gboolean DispatchCallback(gpointer data) {
  static_cast<WindowChannelListener::State*>(data)->DispatchAll();
  return G_SOURCE_REMOVE;
}

gboolean ReadCallback(gint fd, GIOCondition, gpointer data) {
  static_cast<WindowChannelListener::State*>(data)->OnReadable(fd);
  return G_SOURCE_CONTINUE;  // OnReadable destroys the source when done
}

// A connection that has not delivered a complete frame by now is counted as a refused frame.
// Nothing touches `connection` after the close.
gboolean IdleTimeoutCallback(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  WindowChannelListener::State* state = connection->state;
  state->refusedFrames++;
  state->CloseConnection(connection->rawFd);  // frees `connection`
  return G_SOURCE_REMOVE;
}

// Destroying detaches the source from its context; unref drops the reference held here. Nulling
// the pointer makes a repeated call a no-op.
void DestroySource(GSource*& source) {
  if (source) {
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }
}

// Same byte order as ReadReply; a failed write is not reported.
void SendResult(int fd, int64_t result) {
  uint8_t reply[8];
  for (int i = 0; i < 8; ++i)
    reply[i] = static_cast<uint8_t>(static_cast<uint64_t>(result) >> (8 * i));
  WriteAll(fd, reply, sizeof(reply));
}

// Accept replaces or pauses this source itself when it has to stop watching.
gboolean AcceptCallback(gint, GIOCondition, gpointer data) {
  static_cast<WindowChannelListener::State*>(data)->Accept();
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Every source is destroyed first so that no callback can run with a freed `this`. Sockets close
// with the map's UniqueFds, and the context reference taken in Create is dropped.
WindowChannelListener::State::~State() {
  for (auto& [fd, connection] : connections) {
    DestroySource(connection->readSource);
    DestroySource(connection->timeoutSource);
  }
  DestroySource(acceptSource);
  DestroySource(acceptPause);
  DestroySource(dispatchSource);
  if (context) g_main_context_unref(context);
}

// Each call creates a new source; acceptSource holds its one reference.
void WindowChannelListener::State::WatchForConnections() {
  acceptSource = g_unix_fd_source_new(listenFd.Get(), G_IO_IN);
  g_source_set_callback(acceptSource, G_SOURCE_FUNC(AcceptCallback), this, nullptr);
  g_source_attach(acceptSource, context);
}

// `resume` fires once to watch for connections again.
void WindowChannelListener::State::PauseAccepting(GSource* resume) {
  // The waiting connection would wake the accept source again at once.
  DestroySource(acceptSource);
  // acceptPause owns the new source's reference. The callback drops it when it fires; if it never
  // fires, the destructor destroys it.
  acceptPause = resume;
  g_source_set_callback(
      acceptPause,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<WindowChannelListener::State*>(data);
        g_source_unref(state->acceptPause);
        state->acceptPause = nullptr;
        state->WatchForConnections();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(acceptPause, context);
}

// The listen socket is non-blocking, so EAGAIN ends the loop with the accept source still
// watching. An interrupted call also uses up one of the kAcceptsPerTurn turns.
void WindowChannelListener::State::Accept() {
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    UniqueFd fd(accept4(listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd.Get() < 0) {
      if (errno == EINTR) continue;
      // Out of descriptors: free one by closing a silent connection and try again; with none to
      // close, stop accepting for kAcceptPauseMs.
      if (errno != EMFILE && errno != ENFILE) return;
      if (CloseLongestSilent()) continue;
      PauseAccepting(g_timeout_source_new(kAcceptPauseMs));
      return;
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // A peer of another user id is counted and dropped; its UniqueFd closes the socket at
    // `continue`.
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != getuid()) {
      refusedConnections++;
      continue;
    }
    // Making room before inserting keeps the map at no more than kMaxOpenConnections.
    if (connections.size() >= kMaxOpenConnections) CloseLongestSilent();
    auto connection = std::make_unique<Connection>();
    int raw = fd.Get();
    connection->fd = std::move(fd);
    connection->lastHeard = g_get_monotonic_time();
    // HUP and ERR are watched as well, so a peer that hangs up without sending anything is noticed
    // and closed.
    connection->readSource =
        g_unix_fd_source_new(raw, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(connection->readSource, G_SOURCE_FUNC(ReadCallback), this, nullptr);
    g_source_attach(connection->readSource, context);
    connection->timeoutSource = g_timeout_source_new(kIdleConnectionTimeoutMs);
    connection->state = this;
    connection->rawFd = raw;
    g_source_set_callback(connection->timeoutSource, IdleTimeoutCallback, connection.get(),
                          nullptr);
    g_source_attach(connection->timeoutSource, context);
    connections[raw] = std::move(connection);
  }
  // After kAcceptsPerTurn connections, accepting resumes only from a source at idle priority, once
  // nothing of default priority is ready.
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_DEFAULT_IDLE);
  PauseAccepting(idle);
}

// Picks the smallest lastHeard; on a tie the first in the map, the lowest fd, wins. OnReadable may
// take a complete frame or notice a hangup, and either removes the connection: that counts as room
// made. If new bytes arrived instead, lastHeard changed and the search starts again. Returns false
// only when there is no connection left.
bool WindowChannelListener::State::CloseLongestSilent() {
  while (!connections.empty()) {
    auto oldest = connections.begin();
    for (auto it = connections.begin(); it != connections.end(); ++it)
      if (it->second->lastHeard < oldest->second->lastHeard) oldest = it;
    const int fd = oldest->first;
    const gint64 heard = oldest->second->lastHeard;
    // A frame that already waits in the socket is taken, not thrown away.
    OnReadable(fd);
    auto it = connections.find(fd);
    if (it == connections.end()) return true;
    if (it->second->lastHeard != heard) continue;  // it spoke: no longer the longest silent
    silentClosed++;
    CloseConnection(fd);
    return true;
  }
  return false;
}

// An unknown fd is ignored. Erasing frees the Connection, and its UniqueFd closes the socket
// unless OnReadable has already moved it out.
void WindowChannelListener::State::CloseConnection(int fd) {
  auto it = connections.find(fd);
  if (it == connections.end()) return;
  DestroySource(it->second->readSource);
  DestroySource(it->second->timeoutSource);
  connections.erase(it);
}

// Reads until the socket would block or a frame is complete. Each connection carries exactly one
// frame: once a frame is parsed, the connection is removed and any bytes after it are discarded.
void WindowChannelListener::State::OnReadable(int fd) {
  auto it = connections.find(fd);
  if (it == connections.end()) return;
  Connection& c = *it->second;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Zero means the peer closed; any other error is treated the same way.
    if (n <= 0) {
      // The peer hung up: a lookup probe when nothing came, else a cut frame.
      if (!c.buffer.empty()) refusedFrames++;
      CloseConnection(fd);
      return;
    }
    c.buffer.insert(c.buffer.end(), chunk, chunk + n);
    c.lastHeard = g_get_monotonic_time();
    ChannelFrame frame;
    FrameStatus status = ParseChannelFrame(c.buffer.data(), c.buffer.size(), &frame);
    // kIncomplete keeps reading; only a whole valid frame is queued.
    if (status == FrameStatus::kIncomplete) continue;
    if (status == FrameStatus::kInvalid) {
      refusedFrames++;
      CloseConnection(fd);
      return;
    }
    PendingMessage pending;
    pending.message = std::move(frame.message);
    pending.wantsReply = frame.wantsReply;
    // The socket is moved out before the connection is closed so that it stays open for the
    // answer. A send keeps it in replyTo; a post is acknowledged here, and the socket closes when
    // connectionFd goes out of scope.
    UniqueFd connectionFd = std::move(c.fd);
    CloseConnection(fd);
    if (pending.wantsReply) {
      pending.replyTo = std::move(connectionFd);
    } else {
      SendResult(connectionFd.Get(), 0);  // queued: the poster may go on
    }
    Enqueue(std::move(pending));
    return;
  }
}

// Used by the socket path and by same-thread posts from Deliver. At most one dispatch source
// exists at a time; messages queued before it runs share it.
void WindowChannelListener::State::Enqueue(PendingMessage pending) {
  std::lock_guard lock(queueMutex);
  queue.push_back(std::move(pending));
  if (!dispatchSource) {
    dispatchSource = g_idle_source_new();
    g_source_set_priority(dispatchSource, G_PRIORITY_DEFAULT);
    g_source_set_callback(dispatchSource, DispatchCallback, this, nullptr);
    g_source_attach(dispatchSource, context);
  }
}

// dispatchSource is cleared first, so a message queued during the drain schedules a new source.
// That source may run inside a nested loop, where it returns at once and leaves the message to the
// outer drain. The lock is released while the procedure runs, so the procedure can post to its own
// window on this thread without deadlock.
void WindowChannelListener::State::DispatchAll() {
  {
    std::lock_guard lock(queueMutex);
    if (dispatchSource) {
      g_source_unref(dispatchSource);
      dispatchSource = nullptr;
    }
  }
  if (dispatching) return;  // a nested loop inside the procedure: wait for it
  dispatching = true;
  for (;;) {
    PendingMessage pending;
    {
      std::lock_guard lock(queueMutex);
      if (queue.empty()) break;
      pending = std::move(queue.front());
      queue.pop_front();
    }
    // Without a procedure the result is 0. A send's replyTo socket closes when `pending` is
    // replaced on the next pass.
    int64_t result = procedure ? procedure(pending.message) : 0;
    if (pending.wantsReply) SendResult(pending.replyTo.Get(), result);
  }
  dispatching = false;
}

// bind fails when another listener already holds the endpoint name, and then null is returned. The
// State is freed with it, and its destructor drops the context reference taken here.
std::unique_ptr<WindowChannelListener> WindowChannelListener::Create(const std::string& windowClass,
                                                                     const std::string& title,
                                                                     Procedure procedure,
                                                                     GMainContext* context) {
  auto state = std::make_shared<State>();
  state->endpoint = ChannelEndpointName(windowClass, title);
  state->procedure = std::move(procedure);
  // g_main_context_ref_thread_default returns a new reference and an explicit context is
  // referenced here, so ~State always has exactly one to drop.
  state->context = context ? context : g_main_context_ref_thread_default();
  if (context) g_main_context_ref(context);

  sockaddr_un address;
  socklen_t length;
  if (!MakeAddress(state->endpoint, &address, &length)) return nullptr;
  state->listenFd = UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (state->listenFd.Get() < 0 ||
      bind(state->listenFd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(state->listenFd.Get(), SOMAXCONN) != 0)
    return nullptr;
  state->WatchForConnections();
  {
    std::lock_guard lock(g_localMutex);
    // Registered only after a successful bind; a stale entry for the same name is overwritten.
    g_localListeners[state->endpoint] = state;
  }
  return std::make_unique<WindowChannelListener>(state);
}

WindowChannelListener::WindowChannelListener(std::shared_ptr<State> state)
    : state_(std::move(state)) {}

// Only unregisters. The State, with its sockets and sources, is freed when the last shared_ptr
// goes, which may be a caller still holding LocalListenerOnThisThread's result.
WindowChannelListener::~WindowChannelListener() {
  {
    std::lock_guard lock(g_localMutex);
    g_localListeners.erase(state_->endpoint);
  }
}

const std::string& WindowChannelListener::Endpoint() const { return state_->endpoint; }
size_t WindowChannelListener::RefusedConnections() const { return state_->refusedConnections; }
size_t WindowChannelListener::RefusedFrames() const { return state_->refusedFrames; }
size_t WindowChannelListener::SilentConnectionsClosed() const { return state_->silentClosed; }

// ---------------------------------------------------------------- clients

std::string ChannelEndpointName(const std::string& windowClass, const std::string& title) {
  // A window lives on one desktop: the display is part of its identity.
  const char* display = g_getenv("DISPLAY");
  // DISPLAY wins over WAYLAND_DISPLAY; with neither set, the segment is empty.
  if (!display) display = g_getenv("WAYLAND_DISPLAY");
  std::string name = "vorna-wm/" + windowClass + "/" + std::to_string(getuid()) + "/" +
                     (display ? display : "") + "/" + title;
  // Long names become "vorna-wm/<uid>/" plus a 64-hex-digit digest; for uid 1000 that is 78 bytes,
  // within MakeAddress's limit. Class, display and title then survive only inside the digest.
  if (name.size() > 100) {
    // Keep the abstract name within sun_path; a digest keeps it unique.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, name.c_str(), -1);
    name = "vorna-wm/" + std::to_string(getuid()) + "/" + digest;
    g_free(digest);
  }
  return name;
}

// A listener anywhere in this process is found without a socket. Otherwise a connection is opened
// and closed at once; the listener takes the empty hangup as a probe and does not count it. The
// handle stores only the name, so the window may be gone by the time a message is delivered.
WindowHandle FindWindowByClassAndTitle(const std::string& windowClass, const std::string& title) {
  std::string endpoint = ChannelEndpointName(windowClass, title);
  {
    std::lock_guard lock(g_localMutex);
    auto it = g_localListeners.find(endpoint);
    if (it != g_localListeners.end() && !it->second.expired()) return WindowHandle{endpoint};
  }
  if (Connect(endpoint).Get() < 0) return WindowHandle{};
  return WindowHandle{endpoint};
}

namespace {

enum class Attempt { kDelivered, kTryAgain, kFailed };

// A new connection per attempt. Failing to connect or to write means the frame was not taken, so
// the caller may try again.
Attempt DeliverOnce(const std::string& endpoint, bool wantsReply, const std::vector<uint8_t>& frame,
                    int64_t* result) {
  UniqueFd fd = Connect(endpoint);
  if (fd.Get() < 0 || !WriteAll(fd.Get(), frame.data(), frame.size())) return Attempt::kTryAgain;
  switch (ReadReply(fd.Get(), wantsReply ? kSendReplyTimeoutMs : kPostAckTimeoutMs, result)) {
    case Reply::kReceived:
      return Attempt::kDelivered;
    case Reply::kClosed:
      // The listener answers every frame it took (a post at once, a send
      // after the procedure): closed without an answer means not taken.
      return Attempt::kTryAgain;
    case Reply::kTimedOut:
      break;  // it may still be handled: never twice
  }
  return Attempt::kFailed;
}

// Oversized payloads are refused before any attempt. On the owner thread, a send calls the
// procedure directly, ahead of any queued posts, while a post joins the queue. Every other caller
// encodes the frame once and retries until kDeliveryRetryUs has passed.
bool Deliver(const WindowHandle& window, bool wantsReply, const WindowMessage& message,
             int64_t* result) {
  *result = 0;
  if (!window || message.payload.size() > kMaxChannelPayload) return false;
  if (auto local = LocalListenerOnThisThread(window.endpoint)) {
    if (wantsReply) {
      *result = local->procedure ? local->procedure(message) : 0;
    } else {
      PendingMessage pending;
      pending.message = message;
      local->Enqueue(std::move(pending));
    }
    return true;
  }
  const std::vector<uint8_t> frame = EncodeChannelFrame(wantsReply, message);
  const gint64 deadline = g_get_monotonic_time() + kDeliveryRetryUs;
  gulong pause = kFirstRetryPauseUs;
  for (;;) {
    Attempt attempt = DeliverOnce(window.endpoint, wantsReply, frame, result);
    if (attempt != Attempt::kTryAgain) return attempt == Attempt::kDelivered;
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return false;
    // Never sleeps past the deadline; after the sleep the next attempt runs before the deadline is
    // checked again.
    g_usleep(std::min<gulong>(pause, static_cast<gulong>(left)));
    pause = std::min(pause * 2, kLongestRetryPauseUs);
  }
}

}  // namespace

// Returns whether the message was delivered: for the socket path, acknowledged once queued.
bool PostWindowMessage(const WindowHandle& window, uint32_t message, uint64_t wParam,
                       int64_t lParam) {
  int64_t ignored;
  return Deliver(window, false, WindowMessage{message, wParam, lParam, 0, {}}, &ignored);
}

// Deliver sets the result to 0 first and a failed attempt never writes it, so an unreachable
// window yields 0.
int64_t SendWindowMessage(const WindowHandle& window, uint32_t message, uint64_t wParam,
                          int64_t lParam) {
  int64_t result;
  Deliver(window, true, WindowMessage{message, wParam, lParam, 0, {}}, &result);
  return result;
}

// The size is checked before the copy, so an oversized buffer is never copied; the payload goes
// out as a send and waits for the procedure.
std::optional<int64_t> SendCopyData(const WindowHandle& window, uint64_t wParam,
                                    uint64_t copyDataKind, const void* data, size_t size) {
  WindowMessage m{kWmCopyData, wParam, 0, copyDataKind, {}};
  if (size > kMaxChannelPayload) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(data);
  m.payload.assign(bytes, bytes + size);
  int64_t result;
  if (!Deliver(window, true, m, &result)) return std::nullopt;
  return result;
}

}  // namespace vorna
