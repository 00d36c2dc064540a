/*
 * Keeps the lab's scale entries, one file per scale name in the lab serial folder, each holding
 * the device node, driver, COM number, owning pid and settings. Claiming, changing, listing and
 * removal each hold the DeviceLabLock for their whole read-decide-write sequence; StopScale holds
 * it only to read the entry, then signals and waits without it. An entry counts only while
 * LabSerialEntryLive says so: a dead one is overwritten by a new claim of its name and deleted by
 * a listing. Removal checks the pid, so an entry that a newer scale of the same name has written
 * stays in place.
 */
#include "lab_scales.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/device_lab.h"

namespace vorna::lab {
namespace {

// Reads every entry afresh and returns the first with this name, live or not; liveness and locking
// are left to the caller.
std::optional<LabSerialEntry> FindEntry(const std::string& name) {
  for (LabSerialEntry& entry : ReadLabSerialEntries())
    if (entry.name == name) return std::move(entry);
  return std::nullopt;
}

// Only a scale process is ever signalled, never whatever reuses a dead scale's pid.
bool IsScaleProcess(pid_t pid) {
  // A pid with no /proc entry makes getline fail, so a process that is gone counts as not a scale.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "vorna-lab";
}

// Polls every 10 ms; false once `limit` has passed with the entry still live.
bool WaitUntilGone(const LabSerialEntry& entry, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (LabSerialEntryLive(entry)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

std::string ScaleEntryPath(const std::string& name) { return DeviceLabSerialFolder() + name; }

bool ClaimScalePort(const ScaleStart& start, const std::string& devnode, pid_t pid, int& com,
                    std::string& error) {
  // Held across listing, numbering and writing, so two claims cannot both find the same COM number
  // free.
  DeviceLabLock lock;
  if (!lock.Held()) {
    error = "cannot lock the lab folder " + DeviceLabFolder();
    return false;
  }
  std::vector<LabSerialEntry> others;
  // Only live entries count: a dead scale of the same name is neither refused nor counted below,
  // so its COM number is free again and its file is overwritten.
  for (LabSerialEntry& entry : ReadLabSerialEntries()) {
    if (!LabSerialEntryLive(entry)) continue;
    if (entry.name == start.name) {
      error = "scale " + start.name + " is already running";
      return false;
    }
    others.push_back(std::move(entry));
  }
  std::vector<TtyDevice> ttys;
  if (!ReadTtyDevices(ttys)) {
    error = "cannot list the serial ports";
    return false;
  }
  // The ports already numbered, from the ttys and the other live lab entries; an explicit COM
  // number is refused when any of them has it.
  const std::vector<ComPort> present = NameComPorts(ttys, others);
  if (start.com != 0) {
    if (std::any_of(present.begin(), present.end(),
                    [&](const ComPort& port) { return port.number == start.com; })) {
      error = "COM" + std::to_string(start.com) + " is in use";
      return false;
    }
    com = start.com;
  } else {
    com = LowestFreeComNumber(present);
  }
  // The entry starts with no extra keys; StoreScaleSettings then adds weight, price, total and
  // sends.
  LabSerialEntry entry{start.name, devnode, start.driver, com, pid, {}};
  StoreScaleSettings(start.settings, entry);
  if (!WriteLabFile(ScaleEntryPath(start.name), FormatLabSerialEntry(entry))) {
    error = "cannot write " + ScaleEntryPath(start.name);
    return false;
  }
  return true;
}

bool ChangeScale(const std::string& name, const std::function<void(ScaleSettings&)>& change,
                 std::string& error) {
  DeviceLabLock lock;
  std::optional<LabSerialEntry> entry = FindEntry(name);
  std::optional<ScaleSettings> settings;
  // A dead scale and an entry whose settings do not load are both reported as not running.
  if (entry && LabSerialEntryLive(*entry)) settings = LoadScaleSettings(*entry);
  if (!settings) {
    error = "scale " + name + " is not running";
    return false;
  }
  // Runs under the lock, so reading, changing and writing are one step against other lab commands;
  // name, node, driver, COM and pid are written back as read.
  change(*settings);
  StoreScaleSettings(*settings, *entry);
  if (!WriteLabFile(ScaleEntryPath(name), FormatLabSerialEntry(*entry))) {
    error = "cannot write " + ScaleEntryPath(name);
    return false;
  }
  return true;
}

void RemoveScaleEntry(const std::string& name, pid_t pid) {
  DeviceLabLock lock;
  std::optional<LabSerialEntry> entry = FindEntry(name);
  // A scale that has claimed the name since, under another pid, keeps its entry.
  if (entry && entry->pid == pid) unlink(ScaleEntryPath(name).c_str());
}

bool StopScale(const std::string& name, std::string& error) {
  std::optional<LabSerialEntry> entry;
  {
    DeviceLabLock lock;
    entry = FindEntry(name);
  }
  if (!entry) {
    error = "no scale " + name;
    return false;
  }
  // The scale removes its own entry as it ends, so the lock is not held while waiting.
  if (LabSerialEntryLive(*entry) && IsScaleProcess(entry->pid)) {
    kill(entry->pid, SIGTERM);
    // SIGTERM first; if the entry is still live after 5 s, SIGKILL and up to 2 s more, whose
    // outcome is not checked because the entry is removed either way.
    if (!WaitUntilGone(*entry, std::chrono::seconds(5))) {
      kill(entry->pid, SIGKILL);
      WaitUntilGone(*entry, std::chrono::seconds(2));
    }
  }
  // Also reached when the process was already dead or is not a scale; the pid check still keeps a
  // newer owner's entry.
  RemoveScaleEntry(name, entry->pid);
  return true;
}

bool ListScales(std::ostream& out, std::string& error) {
  DeviceLabLock lock;
  std::vector<LabSerialEntry> live;
  // Listing also cleans up: the files of dead scales are deleted while the lock is held.
  for (LabSerialEntry& entry : ReadLabSerialEntries()) {
    if (LabSerialEntryLive(entry))
      live.push_back(std::move(entry));
    else
      unlink(ScaleEntryPath(entry.name).c_str());
  }
  std::vector<TtyDevice> ttys;
  if (!ReadTtyDevices(ttys)) {
    error = "cannot list the serial ports";
    return false;
  }
  const std::vector<ComPort> ports = NameComPorts(ttys, live);
  for (const LabSerialEntry& entry : live) {
    // The COM port NameComPorts gave this entry; "-" is printed when it has none.
    auto port = std::find_if(ports.begin(), ports.end(),
                             [&](const ComPort& p) { return p.labName == entry.name; });
    // "?" is printed for an entry whose settings do not load.
    std::optional<ScaleSettings> settings = LoadScaleSettings(entry);
    out << entry.name << "\t" << (port != ports.end() ? port->Name() : "-") << "\t" << entry.devnode
        << "\t" << entry.driver << "\t" << (settings ? DescribeScaleSends(*settings) : "?") << "\n";
  }
  return true;
}

}  // namespace vorna::lab
