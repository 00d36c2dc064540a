/*
 * Asks udev whether any input-subsystem device has ID_INPUT_KEYBOARD=1. It scans afresh on each
 * call, and any udev failure counts as no keyboard.
 */
#include "platform/keyboards.h"

#include "platform/udev_handles.h"

namespace vorna {

bool AnyKeyboardPresent() {
  UdevPtr<udev> context(udev_new());
  if (!context) return false;
  UdevPtr<udev_enumerate> devices(udev_enumerate_new(context.get()));
  if (!devices) return false;
  udev_enumerate_add_match_subsystem(devices.get(), "input");
  udev_enumerate_add_match_property(devices.get(), "ID_INPUT_KEYBOARD", "1");
  if (udev_enumerate_scan_devices(devices.get()) < 0) return false;
  // A non-null list head means at least one device matched.
  return udev_enumerate_get_list_entry(devices.get()) != nullptr;
}

}  // namespace vorna
