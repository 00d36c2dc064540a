#pragma once
// The network utilities' log lines: the software log, and standard error too
// when a tool (vorna-net) asks for it.
#include <string>

namespace vorna {

void NetLog(const std::string& text);
void MirrorNetLogToStandardError(bool mirror);

}  // namespace vorna
