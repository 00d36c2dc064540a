#pragma once
// A lab device that goes on after vorna-lab returns (a scale, a card on a
// PC/SC reader): run in a detached child that keeps nothing of the caller
// open, while the caller waits for the child's first report.
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

namespace vorna::lab {

// What the device says once it is up (status 0, text for standard output) or
// could not start (status 1, text for standard error); called once.
using StartReport = std::function<void(int status, const std::string& text)>;

// Makes SIGTERM, SIGINT and SIGHUP set StopRequested() (and SIGPIPE harmless):
// a device stops cleanly and removes its lab entry.
void HandleStopSignals();
const volatile std::sig_atomic_t& StopRequested();

// Runs `device` in the child (its return value is the child's exit status)
// and returns the status it reported; `what` names it when it never does.
int StartInBackground(const std::function<int(const StartReport&)>& device, const std::string& what,
                      std::ostream& out, std::ostream& err);

}  // namespace vorna::lab
