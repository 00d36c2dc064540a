/*
 * Forks a child that starts a new session, points its standard streams at /dev/null and keeps only
 * the pipe's write end, on descriptor 3, for its one start report. The parent reads the pipe until
 * it closes, takes the first byte as a status digit and the rest as text, and prints the text on
 * out or err. The signal handlers only set a flag that StopRequested exposes, so a device loop has
 * to poll it.
 */
#include "background.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorna::lab {
namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

void HandleStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // sa_flags stays zero, so SA_RESTART is off and a blocking call interrupted by one of these
  // signals fails with EINTR, letting the loop see the flag.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  // A write to a closed pipe or socket then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

const volatile std::sig_atomic_t& StopRequested() { return stopRequested; }

int StartInBackground(const std::function<int(const StartReport&)>& device, const std::string& what,
                      std::ostream& out, std::ostream& err) {
  constexpr int kFailed = 1;
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    err << "vorna-lab: " << std::strerror(errno) << "\n";
    return kFailed;
  }
  // Flushed before fork so buffered text is not also held in the child's copy of these streams.
  out.flush();
  err.flush();
  const pid_t child = fork();
  if (child < 0) {
    err << "vorna-lab: " << std::strerror(errno) << "\n";
    return kFailed;
  }
  if (child == 0) {
    setsid();
    // Keep nothing of the caller open: a caller that waits for our output to end must not wait
    // for the device.
    int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(quiet, fd);
    dup2(channel[1], 3);
    // Closes every descriptor from 4 up, the read end and quiet among them, so only 0 to 3 stay
    // open.
    close_range(4, ~0U, 0);
    bool reported = false;
    // Sends the status as one digit character before the text, so status 1 with "no scale" travels
    // as "1no scale". Closing 3 ends the parent's read. Later calls do nothing.
    auto report = [&reported](int status, const std::string& text) {
      if (reported) return;
      reported = true;
      std::string message(1, static_cast<char>('0' + status));
      message += text;
      [[maybe_unused]] ssize_t sent = write(3, message.data(), message.size());
      close(3);
    };
    _exit(device(report));
  }
  // The parent's own copy of the write end must close, or read never sees end of file.
  close(channel[1]);
  std::string message;
  char buffer[256];
  for (;;) {
    ssize_t got = read(channel[0], buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    message.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  // Nothing arrives when the child ends without reporting; WNOHANG reaps it only if it has already
  // exited, without blocking.
  if (message.empty()) {
    waitpid(child, nullptr, WNOHANG);
    err << "vorna-lab: " << what << " did not start\n";
    return kFailed;
  }
  const int status = message[0] - '0';
  (status == 0 ? out : err) << message.substr(1);
  return status;
}

}  // namespace vorna::lab
