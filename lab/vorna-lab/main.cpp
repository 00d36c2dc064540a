// vorna-lab GROUP COMMAND [ARGS...]: acts on the device lab in
// $VORNA_DEVICE_LAB (else the user's data folder).
#include <iostream>
#include <string>
#include <vector>

#include "lab_command.h"
#include "platform/usb_printers.h"

namespace {

using vorna::lab::CommandGroup;

// This order sets both the order of the usage text and which group is tried first.
const CommandGroup* const kGroups[] = {
    &vorna::lab::kPrinterCommands,   &vorna::lab::kReaderCommands, &vorna::lab::kCardCommands,
    &vorna::lab::kTagReaderCommands, &vorna::lab::kTagCommands,    &vorna::lab::kScaleCommands,
    &vorna::lab::kCallerIdCommands,  &vorna::lab::kMobileCommands};

void PrintUsage(std::ostream& out) {
  out << "usage:\n";
  for (const CommandGroup* group : kGroups) out << group->usage;
  out << "lab folder: " << vorna::DeviceLabFolder() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without any word the usage goes to standard error with kExitUsage; asking for help prints it
  // on standard output with kExitOk.
  if (args.empty() || args[0] == "help" || args[0] == "--help") {
    PrintUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? vorna::lab::kExitUsage : vorna::lab::kExitOk;
  }
  // The first word must match a group name exactly, and that group's run gets the remaining words.
  for (const CommandGroup* group : kGroups) {
    if (args[0] != group->name) continue;
    return group->run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
  }
  // An unknown group gets its name quoted, then the full usage.
  std::cerr << "vorna-lab: unknown device \"" << args[0] << "\"\n";
  PrintUsage(std::cerr);
  return vorna::lab::kExitUsage;
}
