// The files the package adds around the program: which devices the udev
// rules open to the desk user, the desktop entries against the client's
// window class, the AppStream file, and the documented defaults of the
// deployment.ini the package ships.
#include <fnmatch.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client_harness.h"
#include "config/deployment.h"
#include "temp_dir.h"

namespace vorna::test {
namespace {

const std::string kPackaging = VORNA_SOURCE_DIR "/packaging/";
const std::string kBuilt = VORNA_PACKAGING_BUILD_DIR "/";

// One device in sysfs as udev sees it: the device, then its parents.
struct SysDevice {
  std::string subsystem, kernel, driver;
  std::map<std::string, std::string> attributes = {};
};
struct FakeDevice {
  std::string what;
  std::map<std::string, std::string> env;
  std::vector<SysDevice> chain;  // [0] is the device itself
  bool tagged;
};

bool Matches(const std::string& value, const std::string& op, const std::string& pattern) {
  const bool equal = fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
  return op == "==" ? equal : !equal;
}

struct Key {
  std::string name, attribute, op, value;
};

// Whether the rules give `device` TAG+="uaccess", with udev's meaning of the
// keys our rules use: SUBSYSTEM, KERNEL, ATTR{} and ENV{} look at the device;
// DRIVERS and ATTRS at the device or one of its parents, all at the same one.
// A key it does not know fails the test rather than match by accident.
bool Tagged(const std::vector<std::vector<Key>>& rules, const FakeDevice& device) {
  bool tagged = false;
  for (const auto& rule : rules) {
    bool match = true, tags = false;
    std::vector<const Key*> parentKeys;
    for (const Key& key : rule) {
      const SysDevice& self = device.chain[0];
      if (key.op == "+=" && key.name == "TAG") {
        tags = key.value == "uaccess";
      } else if (key.name == "SUBSYSTEM") {
        match = match && Matches(self.subsystem, key.op, key.value);
      } else if (key.name == "KERNEL") {
        match = match && Matches(self.kernel, key.op, key.value);
      } else if (key.name == "ATTR") {
        auto found = self.attributes.find(key.attribute);
        match = match &&
                Matches(found == self.attributes.end() ? "" : found->second, key.op, key.value);
      } else if (key.name == "ENV") {
        auto found = device.env.find(key.attribute);
        match = match && Matches(found == device.env.end() ? "" : found->second, key.op, key.value);
      } else if (key.name == "DRIVERS" || key.name == "ATTRS") {
        parentKeys.push_back(&key);
      } else {
        ADD_FAILURE() << "a key this check does not know: " << key.name;
        return false;
      }
    }
    if (!parentKeys.empty()) {
      bool one = false;
      for (const SysDevice& up : device.chain) {
        bool all = true;
        for (const Key* key : parentKeys) {
          auto found = up.attributes.find(key->attribute);
          const std::string value = key->name == "DRIVERS"         ? up.driver
                                    : found == up.attributes.end() ? ""
                                                                   : found->second;
          // An absent attribute never matches, not even "!=".
          all = all && (key->name == "DRIVERS" || found != up.attributes.end()) &&
                Matches(value, key->op, key->value);
        }
        one = one || all;
      }
      match = match && one;
    }
    if (match && tags) tagged = true;
  }
  return tagged;
}

std::vector<std::vector<Key>> ReadRules(const std::string& path) {
  std::vector<std::vector<Key>> rules;
  std::istringstream lines(ReadFileBytes(path));
  const std::regex item(R"(\s*([A-Z]+)(\{([^}]*)\})?\s*(==|!=|\+=|=)\s*\"([^\"]*)\"\s*)");
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<Key> rule;
    std::string part;
    std::istringstream items(line);
    while (std::getline(items, part, ',')) {
      std::smatch m;
      if (!std::regex_match(part, m, item)) {
        ADD_FAILURE() << "not a udev key: \"" << part << "\" in " << line;
        continue;
      }
      rule.push_back({m[1], m[3], m[4], m[5]});
    }
    rules.push_back(rule);
  }
  return rules;
}

TEST(UdevRules, TheDeskUserGetsThePrinterReaderAndScaleAdaptersOnly) {
  // Before 73-seat-late.rules, which turns the tag into the seat's access.
  const std::string name = "70-vorna-client.rules";
  ASSERT_LT(std::stoi(name), 73);
  const auto rules = ReadRules(kPackaging + name);
  ASSERT_FALSE(rules.empty());

  const SysDevice readerUsb{"usb", "1-2", "usb", {{"idVendor", "0416"}, {"idProduct", "8020"}}};
  const SysDevice otherUsb{"usb", "1-3", "usb", {{"idVendor", "0416"}, {"idProduct", "5011"}}};
  const FakeDevice devices[] = {
      {"usblp printer",
       {},
       {{"usbmisc", "lp0", ""},
        {"usb", "1-1:1.0", "usblp"},
        {"usb", "1-1", "usb", {{"idVendor", "0fe6"}}}},
       true},
      {"HID device node", {}, {{"usbmisc", "hiddev0", ""}, {"usb", "1-4:1.0", "usbhid"}}, false},
      {"reader", {{"DEVTYPE", "usb_device"}}, {readerUsb}, true},
      {"reader's HID node",
       {},
       {{"hidraw", "hidraw0", ""},
        {"hid", "0003:0416:8020.0001", "hid-generic"},
        {"usb", "1-2:1.0", "usbhid"},
        readerUsb},
       true},
      {"reader's interface",
       {{"DEVTYPE", "usb_interface"}},
       {{"usb", "1-2:1.0", "usbhid"}, readerUsb},
       false},
      {"another product of the vendor", {{"DEVTYPE", "usb_device"}}, {otherUsb}, false},
      {"FTDI adapter", {}, {{"tty", "ttyUSB0", ""}, {"usb-serial", "ttyUSB0", "ftdi_sio"}}, true},
      {"PL2303 adapter", {}, {{"tty", "ttyUSB1", ""}, {"usb-serial", "ttyUSB1", "pl2303"}}, true},
      {"modem", {}, {{"tty", "ttyACM0", ""}, {"usb", "1-5:1.0", "cdc_acm"}}, false},
      {"serial port", {}, {{"tty", "ttyS0", ""}, {"platform", "serial8250", "serial8250"}}, false},
  };
  for (const FakeDevice& device : devices)
    EXPECT_EQ(Tagged(rules, device), device.tagged) << device.what;
}

struct KeyFile {
  explicit KeyFile(const std::string& path) : file(g_key_file_new()) {
    loaded = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr);
  }
  ~KeyFile() { g_key_file_free(file); }
  std::string Get(const char* key) const {
    gchar* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  }
  GKeyFile* file;
  bool loaded = false;
};

// The menu finds the running window by its class, and both entries start
// the command the package puts in the search path.
TEST(DesktopEntries, MenuAndLoginEntriesStartTheClient) {
  KeyFile menu(kPackaging + "vorna-client.desktop");
  KeyFile login(kBuilt + "autostart/vorna-client.desktop");
  ASSERT_TRUE(menu.loaded && login.loaded);
  for (const KeyFile* entry : {&menu, &login}) {
    EXPECT_EQ(entry->Get("Type"), "Application");
    EXPECT_EQ(entry->Get("Name"), kProductName);
    EXPECT_EQ(entry->Get("Exec"), "vorna-client");
    EXPECT_EQ(entry->Get("Icon"), "vorna-client");
    EXPECT_EQ(entry->Get("StartupWMClass"), kWindowClass);
  }
  EXPECT_EQ(menu.Get("Categories"), "Office;Finance;");
  EXPECT_EQ(menu.Get("Hidden"), "");
  // Off until the shop turns it on.
  EXPECT_EQ(login.Get("Hidden"), "true");
  EXPECT_EQ(login.Get("X-GNOME-Autostart-enabled"), "false");
}

TEST(AppStream, MetainfoValidates) {
  if (!HaveCommand("appstreamcli")) GTEST_SKIP() << "needs appstreamcli";
  const std::string metainfo = kBuilt + "example.vorna.client.metainfo.xml";
  ASSERT_TRUE(FileExists(metainfo));
  const std::string output =
      CommandOutput("appstreamcli validate --no-net '" + metainfo + "' 2>&1; echo status $?");
  EXPECT_NE(output.find("status 0"), std::string::npos) << output;
  EXPECT_NE(ReadFileBytes(metainfo).find("<release version=\"" + std::string(kProductVersion)),
            std::string::npos);
}

// The shipped deployment.ini shows the defaults commented out; taking them in
// must change nothing, or the file tells the shop something untrue.
TEST(ShippedDeployment, CommentedDefaultsAreTheClientsDefaults) {
  const std::string shipped = ReadFileBytes(kPackaging + "deployment.ini");
  std::string uncommented;
  std::istringstream lines(shipped);
  for (std::string line; std::getline(lines, line);)
    for (const char* key : {"ServiceOrigin=", "VendorSite=", "ChannelHost="})
      if (line.rfind(std::string("#") + key, 0) == 0) uncommented += line.substr(1) + "\n";
  TempDir dir;
  WriteFileBytes(dir / "shipped.ini", shipped);
  WriteFileBytes(dir / "taken.ini", "[deployment]\n" + uncommented);
  ASSERT_EQ(std::count(uncommented.begin(), uncommented.end(), '\n'), 3);
  const Deployment defaults = LoadDeploymentFrom(dir / "none.ini");
  for (const char* file : {"shipped.ini", "taken.ini"}) {
    const Deployment read = LoadDeploymentFrom(dir / file);
    EXPECT_EQ(read.serviceOrigin, defaults.serviceOrigin) << file;
    EXPECT_EQ(read.vendorSite, defaults.vendorSite) << file;
    EXPECT_EQ(read.channelHost, defaults.channelHost) << file;
    EXPECT_FALSE(read.appOrigins) << file;
  }
}

}  // namespace
}  // namespace vorna::test
