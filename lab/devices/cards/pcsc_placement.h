#pragma once
// Lab cards lying on a virtual PC/SC reader. Each is played by a vorna-lab
// process of its own (vpcd_link.h) and recorded as <lab>/pcsc/UID ("pid: N",
// "port: P") so that vorna-lab can list the card and take it away again.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorna::lab {

struct PcscPlacement {
  std::string uid;
  pid_t pid = 0;
  uint16_t port = 0;
};

std::string PcscPlacementFolder();  // <lab>/pcsc/
// The card's placement while its process runs.
std::optional<PcscPlacement> LivePcscPlacement(const std::string& uid);
bool SavePcscPlacement(const PcscPlacement& placement);
// Removes the record while it is still `pid`'s.
void RemovePcscPlacement(const std::string& uid, pid_t pid);
// Ends the card's process, so the card leaves the reader, and removes its
// record; false when it lay on none. Call it without the lab lock: the
// process takes it to remove its own record as it ends.
bool EndPcscPlacement(const std::string& uid);

}  // namespace vorna::lab
