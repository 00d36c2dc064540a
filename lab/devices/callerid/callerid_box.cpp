/*
 * Keeps the simulated caller-ID box in a key=value text file and passes its events to the holding
 * process through one numbered file per event. Reading is lenient: unknown keys and lines without
 * '=' are skipped, and bad values fall back to defaults, while WriteCallerIdBox rewrites every
 * key. Holders are identified as PID:START read from /proc, so a reused process id is not mistaken
 * for the holder. QueueEvent takes a number from nextEvent, saves the box, then writes the event
 * file; TakeEvents reads a holder's files in number order and deletes each one.
 */
#include "devices/callerid/callerid_box.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/device_lab.h"

namespace vorna::lab {
namespace {

std::string BoxFolder() { return DeviceLabFolder() + "callerid/"; }
std::string BoxFile() { return BoxFolder() + "box"; }

// A missing or unreadable file yields an empty string, so a lab without a box file reads as all
// defaults.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A decimal value within [low, high]; nullopt for anything else.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
  // strtoll turns an empty string into 0 with end at the terminator, so this check keeps "" from
  // passing as zero.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // Trailing characters fail, as in "12x", while strtoll accepts leading whitespace and a sign. An
  // overflowing value clamps to the long long limit and then fails the range check.
  if (*end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

// Both sides of the first colon must be 1 to 20 digits: "123:456" passes, while "123:" and "1:2:3"
// fail. This keeps any '/' or '.' out of a folder name.
bool IsIdentity(const std::string& text) {
  const size_t colon = text.find(':');
  auto digits = [](const std::string& part) {
    return !part.empty() && part.size() <= 20 &&
           part.find_first_not_of("0123456789") == std::string::npos;
  };
  return colon != std::string::npos && digits(text.substr(0, colon)) &&
         digits(text.substr(colon + 1));
}

// QueueEvent zero-pads names to 12 digits, so the text sort here is also numeric order.
std::vector<std::string> EventFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Event files are all digits; siblings still being written carry a suffix.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A later line with the same key overwrites an earlier one.
CallerIdBox ReadCallerIdBox() {
  CallerIdBox box;
  std::istringstream lines(ReadAll(BoxFile()));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "plugged") {
      box.plugged = value == "1";
    } else if (key == "channels") {
      // A count that is out of range or not a number becomes 1.
      box.channels = static_cast<int>(Number(value, 1, kMaxBoxChannels).value_or(1));
    } else if (key == "callerDisplay") {
      // Any value other than "0" turns the display on, whereas plugged needs exactly "1".
      box.callerDisplay = value != "0";
    } else if (key == "holder") {
      // It names a folder below the lab: only "PID:START" is taken.
      if (IsIdentity(value)) box.holder = value;
    } else if (key == "callbacks") {
      std::istringstream channels(value);
      std::string channel;
      // Tokens outside 0 to kMaxBoxChannels-1 are dropped, and the set drops repeats.
      while (channels >> channel)
        if (auto number = Number(channel, 0, kMaxBoxChannels - 1))
          box.callbackChannels.insert(static_cast<int>(*number));
    } else if (key == "nextEvent") {
      // The cap keeps the number within the 12 digits of an event file name.
      box.nextEvent = static_cast<uint64_t>(Number(value, 1, 999999999999).value_or(1));
    }
  }
  return box;
}

bool WriteCallerIdBox(const CallerIdBox& box) {
  std::ostringstream text;
  text << "plugged=" << (box.plugged ? 1 : 0) << "\nchannels=" << box.channels
       << "\ncallerDisplay=" << (box.callerDisplay ? 1 : 0) << "\nholder=" << box.holder
       << "\ncallbacks=";
  // Each channel is followed by a space; ReadCallerIdBox splits on whitespace, so the trailing
  // space reads back cleanly.
  for (int channel : box.callbackChannels) text << channel << " ";
  text << "\nnextEvent=" << box.nextEvent << "\n";
  return WriteLabFile(BoxFile(), text.str());
}

std::string ProcessIdentity(pid_t pid) {
  if (pid <= 0) return {};
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold spaces; the fields after it do not.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  // Fields 3 to 22 after the name; the 22nd is the start time.
  for (int number = 3; number <= 22; ++number)
    if (!(fields >> field)) return {};
  return std::to_string(pid) + ":" + field;
}

std::string ThisProcessIdentity() { return ProcessIdentity(getpid()); }

pid_t IdentityPid(const std::string& identity) {
  // Takes everything before the first colon, or the whole string if there is none, so
  // "4242:987654" gives 4242. Text that is not a number or is out of range gives 0, which
  // ProcessIdentity treats as no process.
  auto pid = Number(identity.substr(0, identity.find(':')), 1, 0x7fffffff);
  return pid ? static_cast<pid_t>(*pid) : 0;
}

bool IsAlive(const std::string& identity) {
  // The start time must match too, so a dead holder whose id now belongs to another process does
  // not count as alive.
  return !identity.empty() && ProcessIdentity(IdentityPid(identity)) == identity;
}

std::string LiveHolder(const CallerIdBox& box) {
  return IsAlive(box.holder) ? box.holder : std::string();
}

std::string EventFolder(const std::string& holder) {
  std::string name = holder;
  // For example, holder "4242:987654" maps to events/4242-987654/.
  std::replace(name.begin(), name.end(), ':', '-');
  return BoxFolder() + "events/" + name + "/";
}

bool QueueEvent(CallerIdBox& box, const BoxEvent& event) {
  const std::string holder = LiveHolder(box);
  // Without a live holder, or without a callback on the event's channel, nothing is written and
  // nextEvent stays unchanged.
  if (holder.empty() || box.callbackChannels.count(event.channel) == 0) return false;
  char name[16];
  std::snprintf(name, sizeof(name), "%012llu", static_cast<unsigned long long>(box.nextEvent));
  // The number is spent before either write. The box is saved first, and if that save fails no
  // event file is written.
  ++box.nextEvent;
  return WriteCallerIdBox(box) && WriteLabFile(EventFolder(holder) + name, EncodeEvent(event));
}

std::vector<BoxEvent> TakeEvents(const std::string& holder) {
  std::vector<BoxEvent> events;
  const std::string folder = EventFolder(holder);
  for (const std::string& name : EventFiles(folder)) {
    // Every listed file is deleted, including one that fails to decode, so a damaged file cannot
    // block later events.
    if (auto event = DecodeEvent(ReadAll(folder + name))) events.push_back(*event);
    unlink((folder + name).c_str());
  }
  return events;
}

void RemoveEventFolder(const std::string& holder) {
  // An empty holder would map to the shared events/ folder itself, whose contents this would then
  // delete.
  if (holder.empty()) return;
  const std::string folder = EventFolder(holder);
  DIR* dir = opendir(folder.c_str());
  if (dir) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + name).c_str());
    }
    closedir(dir);
  }
  // rmdir succeeds only once the folder is empty, so a subfolder left inside would keep it in
  // place.
  rmdir(folder.c_str());
}

std::string EncodeEvent(const BoxEvent& event) {
  std::ostringstream text;
  text << event.channel << " " << event.event << " " << event.value1 << " " << event.value2 << " "
       << event.value3 << "\n"
       << event.data.substr(0, kMaxEventText);
  return text.str();
}

std::optional<BoxEvent> DecodeEvent(const std::string& bytes) {
  const size_t lineEnd = bytes.find('\n');
  if (lineEnd == std::string::npos) return std::nullopt;
  std::istringstream head(bytes.substr(0, lineEnd));
  std::string fields[5];
  for (std::string& field : fields)
    if (!(head >> field)) return std::nullopt;
  int32_t values[5];
  for (int i = 0; i < 5; ++i) {
    auto value = Number(fields[i], INT32_MIN, INT32_MAX);
    if (!value) return std::nullopt;
    values[i] = static_cast<int32_t>(*value);
  }
  // All five fields must fit in int32, and the channel must lie in 0 to kMaxBoxChannels-1.
  if (values[0] < 0 || values[0] >= kMaxBoxChannels) return std::nullopt;
  return BoxEvent{values[0], values[1], values[2],
                  values[3], values[4], bytes.substr(lineEnd + 1, kMaxEventText)};
}

}  // namespace vorna::lab
