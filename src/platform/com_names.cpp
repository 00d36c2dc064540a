// COM names for tty devices and lab ports; no I/O.
#include <algorithm>
#include <cctype>
#include <set>

#include "platform/serial_ports.h"

namespace vorna {
namespace {

// An empty text is not digits, so "ttyS" or "COM" alone is rejected by the callers.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// k of "ttyS<k>"; nothing for other names.
std::optional<int> BuiltInIndex(std::string_view sysname) {
  constexpr std::string_view kPrefix = "ttyS";
  if (sysname.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view digits = sysname.substr(kPrefix.size());
  // At most four digits keeps stoi far from overflow; "ttyS3" gives 3, which becomes COM4.
  if (!AllDigits(digits) || digits.size() > 4) return std::nullopt;
  return std::stoi(std::string(digits));
}

// ttyACM0 < ttyUSB2 < ttyUSB10: runs of digits compare as numbers.
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
    if (digitA && digitB) {
      size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      std::string_view runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
      while (runA.size() > 1 && runA[0] == '0') runA.remove_prefix(1);
      while (runB.size() > 1 && runB[0] == '0') runB.remove_prefix(1);
      // With leading zeros dropped, a longer run is a larger number: "10" beats "2" without any
      // conversion, so runs of any length compare without overflow.
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      // For runs of the same length, character order equals numeric order.
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When one name is a prefix of the other, the shorter sorts first; equal names give false, as a
  // strict ordering for sort needs.
  return a.size() - i < b.size() - j;
}

// Returns the smallest number not below first that is not taken: first 5 with {5, 6, 8} taken
// gives 7.
int LowestFreeFrom(int first, const std::set<int>& taken) {
  int number = first;
  while (taken.count(number) != 0) ++number;
  return number;
}

bool ByNumber(const ComPort& a, const ComPort& b) { return a.number < b.number; }

}  // namespace

std::string ComPort::Name() const { return "COM" + std::to_string(number); }

std::optional<int> ParseComName(std::string_view name) {
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  // Drops the four-character device-namespace prefix, then matches "COM" in any case.
  if (name.substr(0, kDevicePrefix.size()) == kDevicePrefix) name.remove_prefix(4);
  if (name.size() < 4) return std::nullopt;
  for (size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::nullopt;
  std::string_view digits = name.substr(3);
  // "com12" gives 12, while "COM0", "COM012" and "COM12345" give nothing.
  if (!AllDigits(digits) || digits[0] == '0' || digits.size() > 4) return std::nullopt;
  return std::stoi(std::string(digits));
}

std::vector<ComPort> NameComPorts(const std::vector<TtyDevice>& ttys,
                                  const std::vector<LabSerialEntry>& lab) {
  std::vector<ComPort> real;
  std::set<int> taken;
  std::vector<const TtyDevice*> others;
  for (const TtyDevice& tty : ttys) {
    // Virtual consoles and pseudo-terminals have no parent device.
    if (!tty.hasParent || tty.devnode.empty()) continue;
    if (std::optional<int> index = BuiltInIndex(tty.sysname)) {
      // The kernel always creates a few ttyS placeholders; type 0 means no UART.
      if (tty.type.empty() || tty.type == "0") continue;
      // ttyS<k> maps to COM<k+1>, so ttyS0 is COM1.
      real.push_back({*index + 1, tty.devnode, tty.driver, ""});
      taken.insert(*index + 1);
    } else {
      others.push_back(&tty);
    }
  }
  // Other devices are numbered in natural order of their device node, each taking the lowest
  // number from kFirstFreeComNumber up that no earlier port holds.
  std::stable_sort(others.begin(), others.end(), [](const TtyDevice* a, const TtyDevice* b) {
    return NaturalLess(a->devnode, b->devnode);
  });
  for (const TtyDevice* tty : others) {
    const int number = LowestFreeFrom(kFirstFreeComNumber, taken);
    real.push_back({number, tty->devnode, tty->driver, ""});
    taken.insert(number);
  }
  std::stable_sort(real.begin(), real.end(), ByNumber);

  // A lab port keeps its number, so stopping one never renames another; only
  // a real port that arrived later and took it moves it above the real ones.
  const int aboveReal = std::max(kFirstFreeComNumber, real.empty() ? 0 : real.back().number + 1);
  // Moved lab ports start above the highest real number, or at kFirstFreeComNumber if that is
  // higher. If real ports end at COM9, they start at COM10 or later.
  std::vector<ComPort> virtualPorts;
  std::vector<const LabSerialEntry*> moved;
  for (const LabSerialEntry& entry : lab) {
    // A lab number out of range, held by a real port, or already given to an earlier lab entry is
    // moved.
    if (entry.com < 1 || entry.com > kMaxComNumber || taken.count(entry.com) != 0) {
      moved.push_back(&entry);
      continue;
    }
    virtualPorts.push_back({entry.com, entry.devnode, entry.driver, entry.name});
    taken.insert(entry.com);
  }
  for (const LabSerialEntry* entry : moved) {
    const int number = LowestFreeFrom(aboveReal, taken);
    virtualPorts.push_back({number, entry->devnode, entry->driver, entry->name});
    taken.insert(number);
  }
  std::stable_sort(virtualPorts.begin(), virtualPorts.end(), ByNumber);
  // Real ports come first in number order and lab ports after them in theirs, so a lab port with a
  // low number still follows every real one.
  real.insert(real.end(), virtualPorts.begin(), virtualPorts.end());
  return real;
}

// Returns the lowest number from kFirstFreeComNumber up that no listed port uses.
int LowestFreeComNumber(const std::vector<ComPort>& present) {
  std::set<int> taken;
  for (const ComPort& port : present) taken.insert(port.number);
  return LowestFreeFrom(kFirstFreeComNumber, taken);
}

}  // namespace vorna
