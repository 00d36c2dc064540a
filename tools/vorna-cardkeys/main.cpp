// vorna-cardkeys import FILE
// Writes the card key store that a reader without one of its own (a PC/SC
// reader) is served from: FILE holds the shop's 32 sector keys; the store
// goes to the desk user's data folder, readable by that user alone. Run it
// as the user who runs the client. Exit status: 0, 64 usage, 65 a bad FILE,
// 66 FILE unreadable, 69 no reader library, 73 the store not written.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "config/paths.h"
#include "key_import.h"

namespace {

constexpr int kUsage = 64, kBadFile = 65, kNoFile = 66, kNoLibrary = 69, kNotWritten = 73;
constexpr std::streamsize kLargestFile = std::streamsize{64} * 1024;

constexpr char kHelp[] =
    "usage: vorna-cardkeys import FILE\n"
    "  FILE  the 32 sector keys of the shop's key store, record 0 first: one per line,\n"
    "        12 hex digits; blank lines and text after '#' are skipped\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "help" || args[0] == "--help")) {
    std::cout << kHelp;
    return 0;
  }
  if (args.size() != 2 || args[0] != "import") {
    std::cerr << kHelp;
    return kUsage;
  }
  std::ifstream in(args[1], std::ios::binary);
  std::string text(kLargestFile + 1, '\0');
  if (in) in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in && !in.eof()) {
    std::cerr << "vorna-cardkeys: cannot read " << args[1] << "\n";
    return kNoFile;
  }
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kLargestFile)) {
    std::cerr << "vorna-cardkeys: " << args[1] << " is no list of 32 keys (over 64 KiB)\n";
    return kBadFile;
  }
  std::string error;
  const std::optional<vorna::SectorKeys> keys = vorna::ParseSectorKeys(text, error);
  if (!keys) {
    std::cerr << "vorna-cardkeys: " << args[1] << ": " << error << "\n";
    return kBadFile;
  }
  const std::optional<vorna::KeyStoreBytes> store = vorna::EncryptKeyStore(*keys, error);
  if (!store) {
    std::cerr << "vorna-cardkeys: " << error << "\n";
    return kNoLibrary;
  }
  const std::string path = vorna::CardKeyStorePath();
  if (!vorna::WriteCardKeyStore(path, *store, error)) {
    std::cerr << "vorna-cardkeys: " << error << "\n";
    return kNotWritten;
  }
  std::cout << path << "\n";
  return 0;
}
