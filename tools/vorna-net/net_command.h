#pragma once
// vorna-net's commands: parsed from the arguments, then run.
#include <optional>
#include <string>
#include <vector>

namespace vorna {

struct NetCommand {
  enum Kind { kGet, kChannels, kPing };
  Kind kind = kGet;
  std::string target;  // URL or address; empty for the deployment's channel list
  int echoes = 4;
  int pauseMs = 200;
  int timeoutMs = 2000;
};

std::optional<NetCommand> ParseNetCommand(const std::vector<std::string>& args, std::string& error);
// Exit status: 0 success, 1 failure.
int RunNetCommand(const NetCommand& command);

}  // namespace vorna
