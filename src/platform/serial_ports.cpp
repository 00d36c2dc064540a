// The machine's tty devices from udev, and the ports the client offers.
#include "platform/serial_ports.h"

#include <cstring>

#include "platform/udev_handles.h"

namespace vorna {
namespace {

std::string Text(const char* value) { return value != nullptr ? value : ""; }

// An adapter's tty has no driver itself: the USB-serial port or interface
// above it has. The serial core's own port layer (subsystem serial-base,
// drivers "port" and "ctrl") says nothing about the hardware and is passed over.
std::string NearestDriver(udev_device* device) {
  for (udev_device* parent = udev_device_get_parent(device); parent != nullptr;
       parent = udev_device_get_parent(parent)) {
    const char* subsystem = udev_device_get_subsystem(parent);
    if (subsystem != nullptr && std::strcmp(subsystem, "serial-base") == 0) continue;
    if (const char* driver = udev_device_get_driver(parent)) return driver;
  }
  return "";
}

}  // namespace

bool ReadTtyDevices(std::vector<TtyDevice>& ttys) {
  ttys.clear();
  UdevPtr<udev> context(udev_new());
  if (!context) return false;
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0)
    return false;
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;  // gone since the scan
    TtyDevice tty;
    tty.sysname = Text(udev_device_get_sysname(device.get()));
    tty.devnode = Text(udev_device_get_devnode(device.get()));
    tty.hasParent = udev_device_get_parent(device.get()) != nullptr;
    if (tty.hasParent) {
      tty.driver = NearestDriver(device.get());
      tty.type = Text(udev_device_get_sysattr_value(device.get(), "type"));
    }
    ttys.push_back(std::move(tty));
  }
  return true;
}

std::optional<std::vector<ComPort>> EnumerateComPorts() {
  std::vector<TtyDevice> ttys;
  if (!ReadTtyDevices(ttys)) return std::nullopt;
  // Lab entries are replaced whole (rename), so they are read without the lab
  // lock: the page never waits for a lab command.
  std::vector<LabSerialEntry> live;
  for (LabSerialEntry& entry : ReadLabSerialEntries())
    if (LabSerialEntryLive(entry)) live.push_back(std::move(entry));
  return NameComPorts(ttys, live);
}

}  // namespace vorna
