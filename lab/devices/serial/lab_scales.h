#pragma once
// The lab's running scales: what vorna-lab does to their entries, each change
// under the lab lock so that two commands never pick the same COM number.
#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>

#include "virtual_scale.h"

namespace vorna::lab {

struct ScaleStart {
  std::string name = "scale";
  std::string driver = "ftdi_sio";
  int com = 0;  // 0: the lowest free number from COM3 upward
  ScaleSettings settings;
};

// <lab>/serial/NAME
std::string ScaleEntryPath(const std::string& name);

// Records the scale on `devnode`, run by `pid`, and gives its COM number.
// Refused (false, `error`) when NAME runs already, when --com N is in use or
// when the ports cannot be listed; a dead scale's entry of the same name is replaced.
bool ClaimScalePort(const ScaleStart& start, const std::string& devnode, pid_t pid, int& com,
                    std::string& error);

// Applies `change` to a running scale's settings; the scale follows from its
// next record. False with `error` when NAME is not running.
bool ChangeScale(const std::string& name, const std::function<void(ScaleSettings&)>& change,
                 std::string& error);

// Removes the entry when it is still `pid`'s.
void RemoveScaleEntry(const std::string& name, pid_t pid);

// Ends a scale and removes its entry; false with `error` when there is none.
bool StopScale(const std::string& name, std::string& error);

// One line per running scale: name, COM name in use, node, driver, what it
// sends. Entries of scales that died are removed.
bool ListScales(std::ostream& out, std::string& error);

}  // namespace vorna::lab
