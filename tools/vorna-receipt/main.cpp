// vorna-receipt render [--paper N] [--copy K] [--png FILE] TEMPLATE_FILE
// vorna-receipt preview [--paper N] BYTES_FILE --png FILE
// Render writes the bytes a print job would send for copy K to standard
// output; the job's log texts go to standard error as well. Exit status: the
// print result code (0, or 3 for a template that does not parse or renders
// nothing). Preview draws any file of printer bytes.
#include <clocale>
#include <iostream>

#include "config/text_encoding.h"
#include "receipt_command.h"

namespace {

constexpr int kUsageError = 64;

constexpr char kUsage[] =
    "usage: vorna-receipt render [--paper N] [--copy K] [--png FILE] TEMPLATE_FILE\n"
    "       vorna-receipt preview [--paper N] BYTES_FILE --png FILE\n"
    "  TEMPLATE_FILE  receipt template, UTF-8; its printer bytes go to standard output\n"
    "                 (not to a terminal when --png is given)\n"
    "  BYTES_FILE     ESC/POS bytes, such as a job file a lab printer kept\n"
    "  --paper N      paper width in mm: 58 (default), 76 or 80\n"
    "  --copy K       copy number for the copy placeholders (default 1)\n"
    "  --png FILE     a picture of the receipt as printed, one dot a pixel\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  vorna::ChoosePrinterCodePage();
  std::string error;
  std::optional<vorna::ReceiptCommand> command =
      vorna::ParseReceiptCommand(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!command) {
    std::cerr << "vorna-receipt: " << error << "\n" << kUsage;
    return kUsageError;
  }
  return vorna::RunReceiptCommand(*command);
}
