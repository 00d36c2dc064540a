/*
 * Keeps one record file per lab card placed on the virtual PC/SC reader, naming the process that
 * plays the card and its port, and judges whether that process still runs by reading /proc.
 * LivePcscPlacement passes a record only while its process runs. EndPcscPlacement signals the
 * process, waits for it to end, then removes the record through RemovePcscPlacement, which deletes
 * under the lab lock only if the record still names the same pid, so a record rewritten for a
 * newer process stays.
 */
#include "lab/devices/cards/pcsc_placement.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "lab/devices/cards/lab_text.h"
#include "platform/device_lab.h"

namespace vorna::lab {
namespace {

// A vorna-lab process that has not ended: never a process that took over
// the number of one that died.
bool CardProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name lies between the first '(' and the last ')', which tolerates a name
  // containing ')'; the state letter follows ") ", hence close + 2, and 'Z' is a process that has
  // ended but not been reaped.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
    return false;
  return line.substr(open + 1, close - open - 1) == "vorna-lab" && line[close + 2] != 'Z';
}

std::optional<PcscPlacement> ReadPlacement(const std::string& uid) {
  std::ifstream in(PcscPlacementFolder() + uid);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  PcscPlacement placement{uid};
  long long pid = 0, port = 0;
  for (const LabLine& line : SplitLabLines(content)) {
    // A malformed pid or port discards the whole record; a missing line leaves 0, which the check
    // below rejects, and a repeated key keeps its last value.
    if (line.key == "pid" && !ParseNumber(line.value, 1, 0x3fffffff, pid)) return std::nullopt;
    if (line.key == "port" && !ParseNumber(line.value, 1, 0xffff, port)) return std::nullopt;
  }
  if (pid == 0 || port == 0) return std::nullopt;
  placement.pid = static_cast<pid_t>(pid);
  placement.port = static_cast<uint16_t>(port);
  return placement;
}

}  // namespace

std::string PcscPlacementFolder() { return DeviceLabFolder() + "pcsc/"; }

std::optional<PcscPlacement> LivePcscPlacement(const std::string& uid) {
  std::optional<PcscPlacement> placement = ReadPlacement(uid);
  if (placement && !CardProcessRunning(placement->pid)) return std::nullopt;
  return placement;
}

bool SavePcscPlacement(const PcscPlacement& placement) {
  return WriteLabFile(
      PcscPlacementFolder() + placement.uid,
      "pid: " + std::to_string(placement.pid) + "\nport: " + std::to_string(placement.port) + "\n");
}

void RemovePcscPlacement(const std::string& uid, pid_t pid) {
  DeviceLabLock lock;
  std::optional<PcscPlacement> placement = ReadPlacement(uid);
  if (placement && placement->pid == pid) unlink((PcscPlacementFolder() + uid).c_str());
}

bool EndPcscPlacement(const std::string& uid) {
  std::optional<PcscPlacement> placement = ReadPlacement(uid);
  if (!placement) return false;
  const bool running = CardProcessRunning(placement->pid);
  if (running) {
    kill(placement->pid, SIGTERM);
    // Polls every 10 ms for up to 5 s before forcing the end with SIGKILL.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (CardProcessRunning(placement->pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (CardProcessRunning(placement->pid)) kill(placement->pid, SIGKILL);
  }
  // A stale record of a dead process is removed as well, though the call then returns false.
  RemovePcscPlacement(uid, placement->pid);
  return running;
}

}  // namespace vorna::lab
