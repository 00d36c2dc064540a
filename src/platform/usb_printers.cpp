/*
 * Finds printers from two sources: udev usbmisc nodes bound to usblp, one per USB device, and
 * regular files in the device lab's printers folder. Lab printers record each print job as a
 * numbered file in a hidden per-printer jobs folder, changed under the lab lock. PrinterWatch
 * reports printers arriving and leaving through a udev netlink monitor and a GIO directory
 * monitor, both dispatched on one GMainContext. Its State holds the callback and both monitors,
 * and its destructor detaches them before they are released.
 */
#include "platform/usb_printers.h"

#include "platform/device_lab.h"
#include "platform/udev_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vorna {
namespace {

// Lets unique_ptr drop a GObject reference.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The parent lookup returns a pointer owned by the child device, so nothing here is unreferenced.
bool IsUsblpInterface(udev_device* device) {
  // The usbmisc node's parent is the USB interface the driver is bound to.
  udev_device* interface =
      udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
  if (interface == nullptr) return false;
  const char* driver = udev_device_get_driver(interface);
  return driver != nullptr && std::strcmp(driver, "usblp") == 0;
}

}  // namespace

std::string DeviceLabPrinterFolder() { return DeviceLabFolder() + "printers/"; }

// Keeps the first node of each USB device in input order. Nodes without a USB device are never
// merged, and nodes without a device node are dropped. For example, {lp0, A}, {lp1, A}, {lp2, ""}
// give lp0 and lp2.
std::vector<std::string> OnePathPerPrinter(const std::vector<UsbPrinterNode>& nodes) {
  std::vector<std::string> paths;
  std::vector<std::string> seenDevices;
  for (const UsbPrinterNode& node : nodes) {
    if (node.devnode.empty()) continue;
    if (!node.usbDevice.empty()) {
      if (std::find(seenDevices.begin(), seenDevices.end(), node.usbDevice) != seenDevices.end())
        continue;
      seenDevices.push_back(node.usbDevice);
    }
    paths.push_back(node.devnode);
  }
  return paths;
}

// Every udev failure yields an empty list, the same as finding no printers.
std::vector<std::string> FindUsbPrinterPaths() {
  UdevPtr<udev> context(udev_new());
  if (!context) return {};
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) return {};
  udev_enumerate_add_match_subsystem(enumerate.get(), "usbmisc");
  if (udev_enumerate_scan_devices(enumerate.get()) < 0) return {};

  std::vector<UsbPrinterNode> nodes;
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device || !IsUsblpInterface(device.get())) continue;
    const char* devnode = udev_device_get_devnode(device.get());
    if (devnode == nullptr) continue;
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
    const char* usbPath = usbDevice ? udev_device_get_syspath(usbDevice) : nullptr;
    // An empty USB path means no usb_device parent was found. OnePathPerPrinter keeps such a node
    // without deduplicating it.
    nodes.push_back({devnode, usbPath ? usbPath : ""});
  }
  return OnePathPerPrinter(nodes);
}

// Names starting with '.' are skipped, which includes the .jobs folder. stat follows links, so a
// link to a regular file counts. Sorting keeps the order stable between calls.
std::vector<std::string> FindLabPrinterPaths() {
  const std::string folder = DeviceLabPrinterFolder();
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, closedir);
  std::vector<std::string> names;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    struct stat info;
    std::string path = folder + entry->d_name;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder + name);
  return paths;
}

// USB printers come first, then the lab's.
std::vector<std::string> FindPrinterPaths() {
  std::vector<std::string> paths = FindUsbPrinterPaths();
  std::vector<std::string> lab = FindLabPrinterPaths();
  paths.insert(paths.end(), lab.begin(), lab.end());
  return paths;
}

bool AnyPrinterConnected() {
  return !FindUsbPrinterPaths().empty() || !FindLabPrinterPaths().empty();
}

// For "/lab/printers/p1" this gives "/lab/printers/.jobs/p1/". A path without '/' such as "p1"
// gives ".jobs/p1/". The leading dot keeps FindLabPrinterPaths from listing the folder.
std::string LabPrinterJobFolder(const std::string& printerPath) {
  size_t slash = printerPath.rfind('/');
  std::string folder = slash == std::string::npos ? "" : printerPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? printerPath : printerPath.substr(slash + 1);
  return folder + ".jobs/" + name + "/";
}

// A missing folder gives an empty list.
std::vector<std::string> LabPrinterJobPaths(const std::string& printerPath) {
  const std::string folder = LabPrinterJobFolder(printerPath);
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, closedir);
    while (dirent* entry = readdir(directory))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  // Fixed-width numbers sort in job order.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder + name);
  return paths;
}

namespace {

// Beside the jobs: the number the next job takes. Hidden, so it is no job.
constexpr const char* kNextJobFile = ".next";

// Reading the counter costs the same at the ten-thousandth job as at the
// first; only a folder without one (or with a damaged one) is counted.
size_t NextJobNumber(const std::string& printerPath, const std::string& folder) {
  // The whole file has to be decimal digits, from 1 to 999999999. "17" gives 17, but "17\n" fails
  // because end stops at the newline, and then the jobs are counted instead.
  gchar* text = nullptr;
  if (g_file_get_contents((folder + kNextJobFile).c_str(), &text, nullptr, nullptr)) {
    gchar* end = nullptr;
    guint64 number = g_ascii_strtoull(text, &end, 10);
    const bool valid = end != text && *end == '\0' && number > 0 && number < 1000000000;
    g_free(text);
    if (valid) return static_cast<size_t>(number);
  }
  // With three jobs present, the next number is 4.
  return LabPrinterJobPaths(printerPath).size() + 1;
}

// Held while a lab printer's jobs change, so vorna-lab and the client take
// turns; a printer file outside the lab (a test's) has no lab to lock.
class JobFolderLock {
 public:
  // rfind with position 0 is a prefix test: only paths under DeviceLabFolder() take the lock.
  explicit JobFolderLock(const std::string& printerPath) {
    if (printerPath.rfind(DeviceLabFolder(), 0) == 0) lock_.emplace();
  }

 private:
  // Holds a DeviceLabLock for this object's lifetime when engaged, and nothing otherwise.
  std::optional<DeviceLabLock> lock_;
};

// Short writes continue from where they stopped. A write that returns 0 counts as failure, which
// keeps the loop from spinning.
bool WriteJobFile(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Returns false when the folder cannot be made or the job cannot be created, written or closed. A
// job file that failed to write stays in place.
bool RecordLabPrinterJob(const std::string& printerPath, const std::string& bytes) {
  const std::string folder = LabPrinterJobFolder(printerPath);
  // Number, job and counter change together while vorna-lab may clear them.
  JobFolderLock lock(printerPath);
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) return false;
  // O_EXCL still skips a number in use (a counter that fell behind).
  for (size_t number = NextJobNumber(printerPath, folder);; ++number) {
    char name[32];
    // The number is zero-padded to six digits, so 42 becomes "000042".
    snprintf(name, sizeof(name), "%06zu", number);
    int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteJobFile(fd, bytes);
    if (close(fd) != 0 || !written) return false;
    // The counter can be rebuilt from the jobs: no flush to disk per job.
    WriteLabFile(folder + kNextJobFile, std::to_string(number + 1), LabWrite::kWorkingState);
    return true;
  }
}

// Removes the jobs, then the counter, then the folder without its trailing '/'. rmdir fails while
// any other file remains, and every error is ignored.
void RemoveLabPrinterJobs(const std::string& printerPath) {
  JobFolderLock lock(printerPath);
  for (const std::string& job : LabPrinterJobPaths(printerPath)) unlink(job.c_str());
  std::string folder = LabPrinterJobFolder(printerPath);
  unlink((folder + kNextJobFile).c_str());
  folder.pop_back();
  rmdir(folder.c_str());
}

// Owned by PrinterWatch and passed as the callback data to both monitors, so it has to outlive
// every dispatch.
struct PrinterWatch::State {
  Callback callback;
  UdevPtr<udev> udevContext;
  UdevPtr<udev_monitor> monitor;
  GSource* monitorSource = nullptr;
  std::unique_ptr<GFileMonitor, GObjectDeleter> labMonitor;
  gulong labHandler = 0;

  // The body runs before the members are destroyed, so the fd source and the signal handler are
  // detached while the monitors are still alive. Afterwards no callback can reach a freed State.
  ~State() {
    if (monitorSource != nullptr) {
      g_source_destroy(monitorSource);
      g_source_unref(monitorSource);
    }
    if (labMonitor) {
      g_signal_handler_disconnect(labMonitor.get(), labHandler);
      g_file_monitor_cancel(labMonitor.get());
    }
  }

  // Reads one device per readiness. Actions other than add and remove, such as change, are
  // ignored. The source always continues, so watching goes on after an event without a device or
  // action.
  static gboolean OnUdevEvent(gint, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    UdevPtr<udev_device> device(udev_monitor_receive_device(state->monitor.get()));
    if (!device) return G_SOURCE_CONTINUE;
    const char* action = udev_device_get_action(device.get());
    if (action == nullptr) return G_SOURCE_CONTINUE;
    if (std::strcmp(action, "add") == 0)
      state->callback(PrinterChange::kArrival);
    else if (std::strcmp(action, "remove") == 0)
      state->callback(PrinterChange::kRemoval);
    return G_SOURCE_CONTINUE;
  }

  static void OnLabEvent(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event,
                         gpointer data) {
    auto* state = static_cast<State*>(data);
    // Hidden entries (the job records) are not printers.
    gchar* name = g_file_get_basename(file);
    bool hidden = name != nullptr && name[0] == '.';
    g_free(name);
    if (hidden) return;
    // Content changes are the client's own writes, not a printer coming or going.
    switch (event) {
      case G_FILE_MONITOR_EVENT_CREATED:
      case G_FILE_MONITOR_EVENT_MOVED_IN:
        state->callback(PrinterChange::kArrival);
        break;
      case G_FILE_MONITOR_EVENT_DELETED:
      case G_FILE_MONITOR_EVENT_MOVED_OUT:
      // With G_FILE_MONITOR_WATCH_MOVES, a rename inside the folder arrives as RENAMED and is
      // reported as a removal.
      case G_FILE_MONITOR_EVENT_RENAMED:
        state->callback(PrinterChange::kRemoval);
        break;
      default:
        break;
    }
  }

  // Any failure leaves monitor empty, which Create checks to decide whether USB watching is
  // available.
  void watchUsb(GMainContext* context) {
    udevContext.reset(udev_new());
    if (!udevContext) return;
    monitor.reset(udev_monitor_new_from_netlink(udevContext.get(), "udev"));
    if (!monitor) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usbmisc", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
      monitor.reset();
      return;
    }
    // monitorSource keeps this reference until the destructor destroys and unreferences it.
    monitorSource = g_unix_fd_source_new(udev_monitor_get_fd(monitor.get()), G_IO_IN);
    g_source_set_callback(monitorSource, G_SOURCE_FUNC(+OnUdevEvent), this, nullptr);
    g_source_attach(monitorSource, context);
  }

  // Pushing `context` around the creation makes the monitor dispatch there, not on the caller's
  // default context. It is popped at once so the thread's default is restored.
  void watchLab(GMainContext* context) {
    // The monitor dispatches on the thread-default context of its creation.
    g_main_context_push_thread_default(context);
    std::unique_ptr<GFile, GObjectDeleter> folder(
        g_file_new_for_path(DeviceLabPrinterFolder().c_str()));
    labMonitor.reset(
        g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    g_main_context_pop_thread_default(context);
    if (labMonitor)
      labHandler = g_signal_connect(labMonitor.get(), "changed", G_CALLBACK(+OnLabEvent), this);
  }
};

PrinterWatch::PrinterWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
PrinterWatch::~PrinterWatch() = default;

// A null context means the default main context. Only when neither watch could start is nullptr
// returned; one working watch is enough, and watchesLab tells which.
std::unique_ptr<PrinterWatch> PrinterWatch::Create(Callback callback, GMainContext* context) {
  if (context == nullptr) context = g_main_context_default();
  auto state = std::make_unique<State>();
  state->callback = std::move(callback);
  state->watchUsb(context);
  state->watchLab(context);
  if (!state->monitor && !state->labMonitor) return nullptr;
  return std::make_unique<PrinterWatch>(std::move(state));
}

bool PrinterWatch::watchesLab() const { return state_->labMonitor != nullptr; }

}  // namespace vorna
