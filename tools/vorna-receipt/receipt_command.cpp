#include "receipt_command.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "config/text_encoding.h"
#include "log/log.h"
#include "printing/preview/receipt_preview.h"
#include "printing/receipt/receipt.h"
#include "printing/receipt_image_step.h"

namespace vorna {
namespace {

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

// "--name VALUE" or "--name=VALUE".
bool TakeText(const std::vector<std::string>& args, size_t& i, const std::string& name,
              std::string& value, std::string& error) {
  const std::string& arg = args[i];
  if (arg != name) {
    value = arg.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    value.clear();
  }
  if (value.empty()) {
    error = name + " needs a value";
    return false;
  }
  return true;
}

bool TakeOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                int& value, std::string& error) {
  std::string text;
  if (!TakeText(args, i, name, text, error)) return false;
  if (!ParseInt(text, value)) {
    error = name + " needs a number, not \"" + text + "\"";
    return false;
  }
  return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// Writes the picture; what it could not show goes to standard error.
int WritePicture(const ReceiptPicture& picture, const std::string& path) {
  std::cerr << DescribeReport(picture.report, "vorna-receipt: ");
  if (WritePng(picture, path)) return kPrintOk;
  std::cerr << "vorna-receipt: cannot write " << path << "\n";
  return kCannotWritePicture;
}

int RunRender(const ReceiptCommand& command) {
  std::string text;
  if (!ReadFile(command.inputPath, text)) {
    std::cerr << "vorna-receipt: cannot read " << command.inputPath << "\n";
    return kCannotReadInput;
  }
  ReceiptRenderOptions options;
  options.paperWidth = command.paperWidth;
  // Images are fetched and converted into the program directory, as a job does.
  options.prepareImage = DownloadingImagePreparer();
  options.log = [](const std::u16string& line) {
    WriteSoftwareLog(line);
    std::cerr << Utf16ToUtf8(line) << "\n";
  };
  RenderedReceipt receipt = RenderReceipt(Utf8ToUtf16(text), options);
  if (receipt.result != kPrintOk) return receipt.result;
  std::string bytes = SubstituteCopyNumber(std::move(receipt.bytes), command.copy);
  // Printer bytes on a terminal only garble it: with a picture asked for,
  // they go where standard output is redirected, or nowhere.
  if (command.pngPath.empty() || !isatty(STDOUT_FILENO)) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
  if (command.pngPath.empty()) return kPrintOk;
  return WritePicture(DrawReceipt(bytes, command.paperWidth), command.pngPath);
}

int RunPreview(const ReceiptCommand& command) {
  std::string error;
  std::optional<ReceiptPicture> picture =
      DrawReceiptFiles({command.inputPath}, command.paperWidth, error);
  if (!picture) {
    std::cerr << "vorna-receipt: " << error << "\n";
    return kCannotReadInput;
  }
  return WritePicture(*picture, command.pngPath);
}

}  // namespace

std::optional<ReceiptCommand> ParseReceiptCommand(const std::vector<std::string>& args,
                                                  std::string& error) {
  ReceiptCommand command;
  if (!args.empty() && args[0] == "preview") {
    command.kind = ReceiptCommand::Kind::kPreview;
  } else if (args.empty() || args[0] != "render") {
    error = "unknown command";
    return std::nullopt;
  }
  const bool preview = command.kind == ReceiptCommand::Kind::kPreview;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--paper" || StartsWith(arg, "--paper=")) {
      if (!TakeOption(args, i, "--paper", command.paperWidth, error)) return std::nullopt;
    } else if (!preview && (arg == "--copy" || StartsWith(arg, "--copy="))) {
      if (!TakeOption(args, i, "--copy", command.copy, error)) return std::nullopt;
    } else if (arg == "--png" || StartsWith(arg, "--png=")) {
      if (!TakeText(args, i, "--png", command.pngPath, error)) return std::nullopt;
    } else if (StartsWith(arg, "--") || !command.inputPath.empty()) {
      error = "unexpected argument \"" + arg + "\"";
      return std::nullopt;
    } else {
      command.inputPath = arg;
    }
  }
  if (command.inputPath.empty()) {
    error = preview ? "no byte file" : "no template file";
    return std::nullopt;
  }
  if (preview && command.pngPath.empty()) {
    error = "preview needs --png FILE";
    return std::nullopt;
  }
  return command;
}

int RunReceiptCommand(const ReceiptCommand& command) {
  return command.kind == ReceiptCommand::Kind::kPreview ? RunPreview(command) : RunRender(command);
}

}  // namespace vorna
