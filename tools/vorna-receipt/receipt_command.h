#pragma once
// The commands of vorna-receipt, separate from main() so their argument
// handling reads on its own:
//   render [--paper N] [--copy K] [--png FILE] TEMPLATE  template -> printer bytes (and picture)
//   preview [--paper N] BYTES --png FILE                 printer bytes -> picture
#include <optional>
#include <string>
#include <vector>

namespace vorna {

struct ReceiptCommand {
  enum class Kind { kRender, kPreview };
  Kind kind = Kind::kRender;
  int paperWidth = 58;
  int copy = 1;
  std::string inputPath;  // the template, or the printer bytes
  std::string pngPath;    // where the picture goes; empty: no picture
};

// Arguments after the program name; nothing when they do not form a command,
// with the reason in `error`.
std::optional<ReceiptCommand> ParseReceiptCommand(const std::vector<std::string>& args,
                                                  std::string& error);

// Exit statuses beside the print result codes (sysexits.h).
inline constexpr int kCannotReadInput = 66;
inline constexpr int kCannotWritePicture = 73;

// Render: the bytes go to standard output (unless it is a terminal and a
// picture was asked for); returns the print result code. Preview: 0 once the
// picture is written. What the picture could not show goes to standard error.
int RunReceiptCommand(const ReceiptCommand& command);

}  // namespace vorna
