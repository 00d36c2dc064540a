// vorna-net get URL | channels [URL] | ping [--echoes N] [--pause MS] [--timeout MS] ADDRESS
// The client's own network steps, for technicians and tests. Log texts go to
// the software log and to standard error. Exit status: 0 success, 1 failure,
// 64 bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "net_command.h"

namespace {

constexpr int kUsageError = 64;

constexpr char kUsage[] =
    "usage: vorna-net get URL\n"
    "       vorna-net channels [URL]\n"
    "       vorna-net ping [--echoes N] [--pause MS] [--timeout MS] ADDRESS\n"
    "  get       the response body, unchanged, on standard output\n"
    "  channels  the channel list (default: the deployment's), one line per host name:\n"
    "            the name, then its addresses\n"
    "  ping      ICMP echo (defaults: 4 echoes, 200 ms pause, 2000 ms timeout); prints\n"
    "            \"replies R total T socket raw|datagram\"\n";

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<vorna::NetCommand> command =
      vorna::ParseNetCommand(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!command) {
    std::cerr << "vorna-net: " << error << "\n" << kUsage;
    return kUsageError;
  }
  return vorna::RunNetCommand(*command);
}
