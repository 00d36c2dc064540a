#include "devices/hfrdapi/hfrdapi_library.h"

#include <dlfcn.h>

#include "config/deployment.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"

namespace vorna::hfrdapi {
namespace {

constexpr const char* kDefaultFile = "libhfrdapi.so";

// Only a name: the library is always the program directory's own.
bool IsFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

void* LookUpExport(void* library, const char* name, std::string& error) {
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : std::string("no export ") + name;
  }
  return address;
}

HfrdapiLibrary::HfrdapiLibrary(std::string path) : path_(std::move(path)) {}

bool HfrdapiLibrary::bindWith(const std::function<bool(void*, std::string&)>& bindFrom) {
  std::lock_guard<std::mutex> guard(lock_);
  if (library_ == nullptr) {
    const std::string path = path_.empty() ? ProgramDirectory() + deployedFile() : path_;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
      const char* text = dlerror();
      noteFailure(text != nullptr ? text : path);
      return false;
    }
  }
  std::string error;
  if (!bindFrom(library_, error)) {
    noteFailure(error);
    // Nothing of it is in use yet: let the next call load the file afresh.
    if (!inUse_) {
      dlclose(library_);
      library_ = nullptr;
    }
    return false;
  }
  inUse_ = true;
  return true;
}

std::string HfrdapiLibrary::deployedFile() {
  const std::optional<std::string> named = LoadDeployment().cardReaderLibrary;
  if (!named || IsFileName(*named)) return named.value_or(kDefaultFile);
  if (!badNameLogged_) {
    badNameLogged_ = true;
    WriteSoftwareLog(u"CardReaderLibrary is not a file name: \"" + Utf8ToUtf16(*named) +
                     u"\"; libhfrdapi.so serves");
  }
  return kDefaultFile;
}

void HfrdapiLibrary::noteFailure(const std::string& error) {
  if (failureLogged_) return;
  failureLogged_ = true;
  WriteSoftwareLog(u"load libhfrdapi.so failed: " + Utf8ToUtf16(error));
}

HfrdapiLibrary& TheHfrdapiLibrary() {
  static HfrdapiLibrary library;
  return library;
}

}  // namespace vorna::hfrdapi
