#include "net_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "config/deployment.h"
#include "net/channel_list.h"
#include "net/http_get.h"
#include "net/net_log.h"
#include "net/pinger.h"

namespace vorna {
namespace {

struct IntOption {
  const char* name;
  int NetCommand::*field;
  int min, max;
};

constexpr IntOption kPingOptions[] = {
    {"--echoes", &NetCommand::echoes, 1, 10000},
    {"--pause", &NetCommand::pauseMs, 0, 60000},
    {"--timeout", &NetCommand::timeoutMs, 1, 60000},
};

bool ParseInt(const std::string& text, int min, int max, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
  value = static_cast<int>(parsed);
  return true;
}

std::optional<NetCommand> ParsePing(const std::vector<std::string>& args, std::string& error) {
  NetCommand command;
  command.kind = NetCommand::kPing;
  for (size_t i = 1; i < args.size(); ++i) {
    const IntOption* option = nullptr;
    for (const auto& o : kPingOptions)
      if (args[i] == o.name) option = &o;
    if (option) {
      if (i + 1 >= args.size() ||
          !ParseInt(args[i + 1], option->min, option->max, command.*(option->field))) {
        error = std::string(option->name) + " needs a number from " + std::to_string(option->min) +
                " to " + std::to_string(option->max);
        return std::nullopt;
      }
      ++i;
    } else if (args[i].rfind("--", 0) == 0 || !command.target.empty()) {
      error = "unexpected argument \"" + args[i] + "\"";
      return std::nullopt;
    } else {
      command.target = args[i];
    }
  }
  if (command.target.empty()) {
    error = "no address";
    return std::nullopt;
  }
  return command;
}

int Get(const std::string& url) {
  const std::string body = HttpGet(url);
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fflush(stdout);
  return body.empty() ? 1 : 0;
}

int Channels(const std::string& url) {
  ChannelList list = DecodeChannelList(HttpGet(url), NetLog);
  for (const auto& entry : list.entries) {
    std::string line = entry.domain;
    for (const auto& address : entry.addresses) line += " " + address;
    std::cout << line << "\n";
  }
  std::cout.flush();
  return list.failed ? 1 : 0;
}

int Ping(const NetCommand& command) {
  Pinger pinger(command.target, command.echoes, command.pauseMs, command.timeoutMs);
  const bool answered = pinger.Run();
  if (!pinger.SocketKind()) return 1;  // invalid address or no socket: the log said why
  std::cout << "replies " << pinger.Replies() << " total " << pinger.Total() << " socket "
            << (*pinger.SocketKind() == EchoSocketKind::kRaw ? "raw" : "datagram") << std::endl;
  return answered ? 0 : 1;
}

}  // namespace

std::optional<NetCommand> ParseNetCommand(const std::vector<std::string>& args,
                                          std::string& error) {
  if (args.empty()) {
    error = "no command";
    return std::nullopt;
  }
  if (args[0] == "ping") return ParsePing(args, error);
  NetCommand command;
  if (args[0] == "get" && args.size() == 2) {
    command.kind = NetCommand::kGet;
    command.target = args[1];
  } else if (args[0] == "channels" && args.size() <= 2) {
    command.kind = NetCommand::kChannels;
    if (args.size() == 2) command.target = args[1];
  } else {
    error = args[0] == "get" || args[0] == "channels" ? "wrong number of arguments"
                                                      : "unknown command \"" + args[0] + "\"";
    return std::nullopt;
  }
  return command;
}

int RunNetCommand(const NetCommand& command) {
  MirrorNetLogToStandardError(true);
  if (command.kind == NetCommand::kPing) return Ping(command);
  if (!StartHttpLibrary()) {
    NetLog("初始化网络库失败");
    return 1;
  }
  if (command.kind == NetCommand::kGet) return Get(command.target);
  return Channels(command.target.empty() ? ChannelListUrl(LoadDeployment().channelHost)
                                         : command.target);
}

}  // namespace vorna
