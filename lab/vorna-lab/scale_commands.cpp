// Virtual scales: each runs on its own pseudo-terminal, in a process of its
// own, and is recorded as <lab>/serial/NAME so the client lists its port.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include "background.h"
#include "lab_command.h"
#include "lab_scales.h"
#include "pty_scale.h"

namespace vorna::lab {
namespace {

// Carries a usage message. Functions return it as an optional, so nullopt means the words were
// fine.
struct Usage {
  std::string message;
};

// --key value pairs after the positional words; flags take no value.
std::optional<Usage> ParseOptions(const std::vector<std::string>& args, size_t from,
                                  const std::vector<std::string>& keys,
                                  const std::vector<std::string>& flags,
                                  std::map<std::string, std::string>& options) {
  // A flag is stored with an empty value, and a key takes the next word. Because the results go
  // into a map, a repeated option keeps its last value. Any other word is refused.
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
      options[word] = "";
    } else if (std::find(keys.begin(), keys.end(), word) != keys.end()) {
      if (i + 1 >= args.size()) return Usage{word + " needs a value"};
      options[word] = args[++i];
    } else {
      return Usage{"unexpected \"" + word + "\""};
    }
  }
  return std::nullopt;
}

// Reads --weight, --price and --total into `settings`; the total follows
// weight x price unless given.
std::optional<Usage> ApplyValues(const std::map<std::string, std::string>& options,
                                 ScaleSettings& settings) {
  // Each row ties an option to its scale field, the ScaleSettings member it fills, and the limit
  // text used in the refusal.
  struct Value {
    const char* option;
    ScaleField field;
    int64_t ScaleSettings::*member;
    const char* limit;
  };
  const Value values[] = {
      {"--weight", kWeightField, &ScaleSettings::weight, "0 to 99.999"},
      {"--price", kPriceField, &ScaleSettings::price, "0 to 999.99"},
      {"--total", kTotalField, &ScaleSettings::total, "0 to 9999.99"},
  };
  for (const Value& value : values) {
    auto found = options.find(value.option);
    if (found == options.end()) continue;
    // ParseScaleValue gives the value in the field's integer units, or nullopt when it does not
    // fit the field's range or decimals.
    std::optional<int64_t> units = ParseScaleValue(found->second, value.field);
    if (!units)
      return Usage{std::string(value.option) + " " + found->second + " does not fit the field (" +
                   value.limit + ", at most " + std::to_string(value.field.decimals) +
                   " decimals)"};
    // Writes through the member pointer, so one loop fills weight, price and total.
    settings.*value.member = *units;
  }
  // The total is recomputed only when --total is absent. A given total is kept even if it differs
  // from weight x price.
  if (options.count("--total") == 0) {
    settings.total = TotalFor(settings.weight, settings.price);
    if (!FitsField(settings.total, kTotalField))
      return Usage{"weight x price is " + std::to_string(settings.total / 100) +
                   ", more than the total field holds (9999.99)"};
  }
  return std::nullopt;
}

std::optional<Usage> ParseStart(const std::vector<std::string>& args, ScaleStart& start,
                                bool& foreground) {
  size_t next = 1;
  // The first word is taken as the name only when it does not start with "--". Otherwise
  // start.name keeps its default, and that default is validated too.
  if (next < args.size() && args[next].rfind("--", 0) != 0) start.name = args[next++];
  if (!ValidLabSerialName(start.name))
    return Usage{"a scale name has letters, digits, '-' and '_' only (at most 32)"};
  std::map<std::string, std::string> options;
  if (auto usage = ParseOptions(args, next, {"--weight", "--price", "--total", "--driver", "--com"},
                                {"--foreground"}, options))
    return usage;
  foreground = options.count("--foreground") != 0;
  if (options.count("--driver") != 0) {
    start.driver = options["--driver"];
    if (start.driver != "ftdi_sio" && start.driver != "pl2303" && start.driver != "other")
      return Usage{"--driver is ftdi_sio, pl2303 or other"};
  }
  if (options.count("--com") != 0) {
    // The number is prefixed with "COM" before parsing, so "--com 3" is parsed as "COM3".
    std::optional<int> number = ParseComName("COM" + options["--com"]);
    if (!number) return Usage{"--com takes a number from 1 to " + std::to_string(kMaxComNumber)};
    start.com = *number;
  }
  // The values are applied last, after the name, driver and COM number have passed.
  return ApplyValues(options, start.settings);
}

// Makes the port, records it and reports "COMn NODE" (status 0) or an error
// (status 1) on `report`; then runs the scale until it is stopped.
int RunScale(const ScaleStart& start, const std::function<void(int, const std::string&)>& report) {
  // Stop signals are handled before the port is claimed, so a stop that arrives during setup is
  // still seen by StopRequested.
  HandleStopSignals();
  std::string error;
  std::optional<PseudoTerminal> terminal = OpenScaleTerminal(error);
  int com = 0;
  // ClaimScalePort fills `com` and `error`. If the terminal or the claim fails, `error` is
  // reported and nothing runs.
  if (!terminal || !ClaimScalePort(start, terminal->slavePath, getpid(), com, error)) {
    report(kExitFailed, "vorna-lab: " + error + "\n");
    return kExitFailed;
  }
  // The port is reported before the scale loop starts, so the starting process learns it without
  // waiting for the scale to end.
  report(kExitOk, "COM" + std::to_string(com) + " " + terminal->slavePath + "\n");
  RunVirtualScale(terminal->master, ScaleEntryPath(start.name), getpid(), StopRequested());
  // The entry is removed by name and this pid before the terminal's master side is closed.
  RemoveScaleEntry(start.name, getpid());
  close(terminal->master);
  return kExitOk;
}

int Start(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ScaleStart start;
  bool foreground = false;
  if (auto usage = ParseStart(args, start, foreground)) {
    err << "vorna-lab: " << usage->message << "\n";
    return kExitUsage;
  }
  // Background is the default, and the lambda captures `start` by reference.
  if (!foreground)
    return StartInBackground(
        [&start](const StartReport& report) { return RunScale(start, report); }, "the scale", out,
        err);
  // In the foreground the report goes straight to the terminal: success text to out and errors to
  // err, flushed at once.
  return RunScale(start, [&](int status, const std::string& text) {
    (status == kExitOk ? out : err) << text << std::flush;
  });
}

int Set(const std::vector<std::string>& args, std::ostream& err) {
  std::map<std::string, std::string> options;
  // Options start after "set NAME" at index 2, and set accepts no flags.
  if (auto usage = ParseOptions(args, 2, {"--weight", "--price", "--total"}, {}, options)) {
    err << "vorna-lab: " << usage->message << "\n";
    return kExitUsage;
  }
  if (options.empty()) {
    err << "vorna-lab: scale set needs --weight, --price or --total\n";
    return kExitUsage;
  }
  // Checked against the scale's current values before anything is written.
  std::optional<Usage> refused;
  std::string error;
  bool changed = ChangeScale(
      args[1],
      [&](ScaleSettings& settings) {
        // The values are applied to a copy, so a refused value leaves the scale's settings exactly
        // as they were. A scale sending noise goes back to readings, matching "until on or set".
        ScaleSettings next = settings;
        refused = ApplyValues(options, next);
        if (refused) return;
        if (next.sends == ScaleSends::kNoise) next.sends = ScaleSends::kReadings;
        settings = next;
      },
      error);
  // A refused value is checked first and reported as a usage error, ahead of ChangeScale's own
  // failure.
  if (refused) {
    err << "vorna-lab: " << refused->message << "\n";
    return kExitUsage;
  }
  if (!changed) {
    err << "vorna-lab: " << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

int SetSends(const std::string& name, ScaleSends sends, std::ostream& err) {
  std::string error;
  if (!ChangeScale(
          name, [sends](ScaleSettings& settings) { settings.sends = sends; }, error)) {
    err << "vorna-lab: " << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "start") return Start(args, out, err);
  std::string error;
  if (command == "list" && args.size() == 1) {
    if (ListScales(out, error)) return kExitOk;
    err << "vorna-lab: " << error << "\n";
    return kExitFailed;
  }
  const bool named = command == "set" || command == "on" || command == "off" ||
                     command == "noise" || command == "stop";
  // set may have options after NAME; every other named command takes exactly NAME.
  if (!named || args.size() < 2 || (command != "set" && args.size() != 2)) {
    err << kScaleCommands.usage;
    return kExitUsage;
  }
  // A name that cannot be valid is reported as a scale that does not exist.
  if (!ValidLabSerialName(args[1])) {
    err << "vorna-lab: no scale is called \"" << args[1] << "\"\n";
    return kExitUsage;
  }
  if (command == "set") return Set(args, err);
  if (command == "on") return SetSends(args[1], ScaleSends::kReadings, err);
  if (command == "off") return SetSends(args[1], ScaleSends::kNothing, err);
  if (command == "noise") return SetSends(args[1], ScaleSends::kNoise, err);
  // stop is the only command left at this point.
  if (!StopScale(args[1], error)) {
    err << "vorna-lab: " << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Registers the group under "scale" with its usage text and Run as its dispatcher.
const CommandGroup kScaleCommands = {
    "scale",
    "  vorna-lab scale start [NAME] [--weight W] [--price P] [--total T]\n"
    "        [--driver ftdi_sio|pl2303|other] [--com N] [--foreground]\n"
    "                                    run a virtual scale on a pseudo-terminal\n"
    "  vorna-lab scale set NAME [--weight W] [--price P] [--total T]\n"
    "                                    change its reading from the next record\n"
    "  vorna-lab scale off|on NAME       stop and resume sending\n"
    "  vorna-lab scale noise NAME        send bytes that never decode (until on or set)\n"
    "  vorna-lab scale stop NAME         end it; its port goes\n"
    "  vorna-lab scale list              running scales, their ports and readings\n",
    Run};

}  // namespace vorna::lab
