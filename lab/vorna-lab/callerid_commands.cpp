// The simulated caller-ID box: plug it in, ring it, unplug it. Events reach
// only the program that has the box open at that moment, on a channel it
// listens on; otherwise they are gone, as on a real line.
#include <fstream>

#include "devices/callerid/callerid_box.h"
#include "lab_command.h"
#include "lab_options.h"
#include "platform/device_lab.h"

namespace vorna::lab {
namespace {

int Usage(std::ostream& err) {
  err << kCallerIdCommands.usage;
  return kExitUsage;
}

// Empty when the process has gone or its comm file cannot be read.
std::string ProcessName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Options may stand anywhere among the words; without them the box gets 1 channel with caller
// display on. Any word left over is a usage error. Fields not set here keep the values read from
// the box file.
int Plug(std::vector<std::string> words, std::ostream& out, std::ostream& err) {
  std::string channelsText = "1";
  if (!TakeOption(words, "--channels", &channelsText)) return Usage(err);
  const bool callerDisplay = !TakeFlag(words, "--no-caller-display");
  if (!words.empty()) return Usage(err);
  // strtol must consume the whole text, so "3x" or "" is refused just like 0 or a count above
  // kMaxBoxChannels.
  const std::optional<long> channels = ParseNumber(channelsText, 1, kMaxBoxChannels);
  if (!channels) {
    err << "vorna-lab: --channels takes 1 to " << kMaxBoxChannels << "\n";
    return kExitUsage;
  }
  CallerIdBox box = ReadCallerIdBox();
  box.plugged = true;
  box.channels = static_cast<int>(*channels);
  box.callerDisplay = callerDisplay;
  if (!WriteCallerIdBox(box)) {
    err << "vorna-lab: cannot write the caller-ID box in " << DeviceLabFolder() << "\n";
    return kExitFailed;
  }
  out << "caller-ID box plugged in: " << box.channels << " channel(s)"
      << (callerDisplay ? "" : ", no caller display") << "\n";
  return kExitOk;
}

int Unplug(const std::vector<std::string>& words, std::ostream& err) {
  if (!words.empty()) return Usage(err);
  CallerIdBox box = ReadCallerIdBox();
  // Unplugging a box that is already unplugged succeeds and writes nothing.
  if (!box.plugged) return kExitOk;
  box.plugged = false;
  // Works on a copy of the listening channels, so the loop does not depend on what QueueEvent does
  // to box. Each listening channel gets one unplug event before the box is written.
  const std::set<int> listening = box.callbackChannels;
  for (int channel : listening) QueueEvent(box, BoxEvent{channel, kUnplugEvent, 0, 0, 0, ""});
  if (!WriteCallerIdBox(box)) {
    err << "vorna-lab: cannot write the caller-ID box in " << DeviceLabFolder() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// ring NUMBER [--channel C] and error [--channel C].
int Deliver(const std::string& command, std::vector<std::string> words, std::ostream& out,
            std::ostream& err) {
  // The channel defaults to 0. ring takes exactly one word, the number, and error takes none,
  // which is also why words[0] exists further down.
  std::string channelText = "0";
  if (!TakeOption(words, "--channel", &channelText)) return Usage(err);
  const bool ring = command == "ring";
  if (words.size() != (ring ? 1u : 0u)) return Usage(err);
  const std::optional<long> channel = ParseNumber(channelText, 0, kMaxBoxChannels - 1);
  if (!channel) {
    err << "vorna-lab: --channel takes 0 to " << kMaxBoxChannels - 1 << "\n";
    return kExitUsage;
  }
  if (ring && words[0].size() > kMaxEventText) {
    err << "vorna-lab: a number has at most " << kMaxEventText << " bytes\n";
    return kExitUsage;
  }
  CallerIdBox box = ReadCallerIdBox();
  if (!box.plugged) {
    err << "vorna-lab: caller-ID box is unplugged\n";
    return kExitFailed;
  }
  // The range check above only bounds the channel by kMaxBoxChannels; here it must also fit this
  // box. For a 2-channel box, channel 1 passes and channel 2 fails with kExitFailed.
  if (*channel >= box.channels) {
    err << "vorna-lab: the box has " << box.channels << " channel(s), 0 to " << box.channels - 1
        << "\n";
    return kExitFailed;
  }
  // A ring carries the number as its text; an error is a device event carrying kDeviceError and no
  // text.
  BoxEvent event{static_cast<int32_t>(*channel),
                 ring ? kRingEvent : kDeviceEvent,
                 0,
                 ring ? 0 : kDeviceError,
                 0,
                 ring ? words[0] : ""};
  // An event no program listens for is dropped, yet the command still exits with kExitOk.
  if (!QueueEvent(box, event))
    out << "no program listens on channel " << *channel << ": nobody hears it\n";
  return kExitOk;
}

int Status(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  if (!words.empty()) return Usage(err);
  const CallerIdBox box = ReadCallerIdBox();
  // LiveHolder gives an empty string when no program has the box open; then callbacks print as
  // none even if the file still lists channels.
  const std::string holder = LiveHolder(box);
  out << "plugged: " << (box.plugged ? "yes" : "no") << "\nchannels: " << box.channels
      << "\ncaller display: " << (box.callerDisplay ? "yes" : "no") << "\nopen by: ";
  if (holder.empty())
    out << "nobody";
  else
    out << IdentityPid(holder) << " (" << ProcessName(IdentityPid(holder)) << ")";
  out << "\ncallbacks:";
  if (holder.empty() || box.callbackChannels.empty()) out << " none";
  if (!holder.empty())
    for (int channel : box.callbackChannels) out << " " << channel;
  out << "\n";
  return kExitOk;
}

// The command name is checked before the lock is taken, so a misspelled command is refused without
// touching the lab folder. The lock stays held for the whole dispatch.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  const std::string& command = args[0];
  std::vector<std::string> words(args.begin() + 1, args.end());
  if (command != "plug" && command != "unplug" && command != "ring" && command != "error" &&
      command != "status")
    return Usage(err);
  DeviceLabLock lock;  // the whole read-change-write, against the box's library
  if (!lock.Held()) {
    err << "vorna-lab: cannot use the lab folder " << DeviceLabFolder() << "\n";
    return kExitFailed;
  }
  if (command == "plug") return Plug(words, out, err);
  if (command == "unplug") return Unplug(words, err);
  if (command == "status") return Status(words, out, err);
  return Deliver(command, words, out, err);
}

}  // namespace

// Run is the entry point main calls for the first word "callerid"; the usage text is printed with
// every other group's.
const CommandGroup kCallerIdCommands = {
    "callerid",
    "  vorna-lab callerid plug [--channels N] [--no-caller-display]\n"
    "                                    plug in the caller-ID box (1 to 8 channels)\n"
    "  vorna-lab callerid unplug         unplug it; listening channels hear it\n"
    "  vorna-lab callerid ring NUMBER [--channel C]\n"
    "                                    an incoming call, the number as the line gives it\n"
    "  vorna-lab callerid error [--channel C]\n"
    "                                    a device error on the channel\n"
    "  vorna-lab callerid status         plugged, channels, who has it open\n",
    Run};

}  // namespace vorna::lab
