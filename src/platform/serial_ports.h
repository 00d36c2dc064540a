#pragma once
// Serial ports under their COM names: the machine's tty devices from udev,
// then the device lab's virtual ports (<lab>/serial/NAME, one per running
// virtual scale). Every call looks afresh; nothing is kept between calls.
//
// Names: a ttyS<k> that is real hardware is COM<k+1>; every other tty with a
// parent device takes the lowest free number from COM3 upward, in device-node
// order. A lab port keeps the number recorded when it started, unless a real
// port has it now; then it takes the lowest free number above all real ports.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna {

// One tty device as udev describes it.
struct TtyDevice {
  std::string sysname;  // ttyUSB0
  std::string devnode;  // /dev/ttyUSB0
  std::string driver;   // of the nearest parent that has one
  std::string type;     // sysfs attribute "type" (serial-core ports only)
  bool hasParent = false;
};

// One lab port: the file <lab>/serial/NAME, key=value lines. Keys the client
// does not need (the virtual device's own settings) are kept in `more`.
struct LabSerialEntry {
  std::string name;
  std::string devnode;
  std::string driver;
  int com = 0;
  pid_t pid = 0;
  std::map<std::string, std::string> more;
};

struct ComPort {
  int number = 0;
  std::string devnode;
  std::string driver;
  std::string labName;       // empty for real ports
  std::string Name() const;  // COM3
};

inline constexpr int kFirstFreeComNumber = 3;  // COM1 and COM2 belong to built-in ports
inline constexpr int kMaxComNumber = 9999;

// "COMn" or "\\.\COMn", COM in any case, n decimal without sign or leading
// zero; nothing else (no spaces, no paths) names a port.
std::optional<int> ParseComName(std::string_view name);

// Real ports by number, then the lab's by number.
std::vector<ComPort> NameComPorts(const std::vector<TtyDevice>& ttys,
                                  const std::vector<LabSerialEntry>& lab);
// The lowest number from COM3 upward that none of `present` has.
int LowestFreeComNumber(const std::vector<ComPort>& present);

// The machine's tty devices; false when udev cannot list them.
bool ReadTtyDevices(std::vector<TtyDevice>& ttys);
// Real and live lab ports, named; nothing when udev cannot list the ttys.
std::optional<std::vector<ComPort>> EnumerateComPorts();

// <lab>/serial/
std::string DeviceLabSerialFolder();
// Letters, digits, '-' and '_', at most 32: no hidden or temporary files.
bool ValidLabSerialName(std::string_view name);
std::string FormatLabSerialEntry(const LabSerialEntry& entry);
std::optional<LabSerialEntry> ParseLabSerialEntry(const std::string& name, const std::string& text);
// Every readable entry, sorted by name, live or not.
std::vector<LabSerialEntry> ReadLabSerialEntries();
// The process that runs it is there and its node is a pseudo-terminal.
bool LabSerialEntryLive(const LabSerialEntry& entry);

}  // namespace vorna
