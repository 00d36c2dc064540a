/*
 * Splits argument words into switches and plain arguments: before a lone "--", a word of two or
 * more characters starting with '-' is a switch, and everything else is an argument. Switches live
 * in a vector in first-seen order. A repeated name overwrites the earlier value in place, so each
 * name has at most one entry.
 */
#include "config/command_line.h"

namespace vorna {

// Skips argv[0], the program's own path, when there is one; argc 0 gives an empty list.
CommandLine::CommandLine(int argc, const char* const* argv)
    : CommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)) {}

CommandLine::CommandLine(const std::vector<std::string>& args) {
  bool switchesEnded = false;
  for (const auto& arg : args) {
    if (!switchesEnded && arg == "--") {
      switchesEnded = true;
      continue;
    }
    if (switchesEnded || arg.size() < 2 || arg[0] != '-') {
      arguments_.push_back(arg);
      continue;
    }
    // One or two leading dashes are stripped: "--port=80" and "-port=80" both give name "port" and
    // value "80", while "---x" keeps a dash in its name "-x".
    std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
    size_t eq = body.find('=');
    if (eq == std::string::npos)
      AppendSwitch(body);
    else
      AppendSwitch(body.substr(0, eq), body.substr(eq + 1));
  }
}

bool CommandLine::HasSwitch(const std::string& name) const {
  for (const auto& [key, value] : switches_)
    if (key == name) return true;
  return false;
}

std::string CommandLine::GetSwitchValue(const std::string& name) const {
  for (const auto& [key, value] : switches_)
    if (key == name) return value;
  return std::string();
}

void CommandLine::AppendSwitch(const std::string& name, const std::string& value) {
  for (auto& [key, existing] : switches_)
    if (key == name) {
      existing = value;
      return;
    }
  switches_.emplace_back(name, value);
}

std::vector<std::pair<std::string, std::string>> CommandLine::Switches() const { return switches_; }

}  // namespace vorna
