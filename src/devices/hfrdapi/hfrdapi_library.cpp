/*
 * Chooses which library file the shared HfrdapiLibrary loads, and holds the one process-wide
 * instance.
 */
#include "devices/hfrdapi/hfrdapi_library.h"

#include "config/deployment.h"
#include "config/text_encoding.h"
#include "log/log.h"

namespace vorna::hfrdapi {
namespace {

constexpr const char* kDefaultFile = "libhfrdapi.so";

// Only a name: the library is always the program directory's own.
bool IsFileName(const std::string& name) {
  // "libx.so" passes; "", ".", "..", "../libx.so" and "sub/libx.so" do not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::string HfrdapiLibrary::FileToLoad() {
  const std::optional<std::string> named = LoadDeployment().cardReaderLibrary;
  // With no name set, the default serves; a valid name is used as it is. A bad name falls back to
  // the default and is logged once per object, not at every load.
  if (!named || IsFileName(*named)) return named.value_or(kDefaultFile);
  if (!badNameLogged_) {
    badNameLogged_ = true;
    WriteSoftwareLog(u"CardReaderLibrary is not a file name: \"" + Utf8ToUtf16(*named) +
                     u"\"; libhfrdapi.so serves");
  }
  return kDefaultFile;
}

HfrdapiLibrary& TheHfrdapiLibrary() {
  static HfrdapiLibrary library;
  return library;
}

}  // namespace vorna::hfrdapi
