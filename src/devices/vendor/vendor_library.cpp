/*
 * Opens a vendor library with dlopen on first need and lets a caller-supplied binder resolve its
 * exports, logging only the first failure per object. The handle and both flags are guarded by one
 * mutex. The handle is closed again after a failed bind only if no group has bound from it yet.
 */
#include "devices/vendor/vendor_library.h"

#include <dlfcn.h>

#include "config/paths.h"
#include "config/text_encoding.h"
#include "log/log.h"

namespace vorna::vendor {

void* LookUpExport(void* library, const char* name, std::string& error) {
  // Clears any stale error so that the dlerror after dlsym reports this lookup only. A null
  // address without error text still gets a message that names the export.
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : std::string("no export ") + name;
  }
  return address;
}

VendorLibrary::VendorLibrary(std::string file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

bool VendorLibrary::bindWith(const std::function<bool(void*, std::string&)>& bindFrom) {
  std::lock_guard<std::mutex> guard(lock_);
  if (library_ == nullptr) {
    // An empty path means the program directory plus FileToLoad, asked at each load so that a
    // subclass can switch files.
    const std::string path = path_.empty() ? ProgramDirectory() + FileToLoad() : path_;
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

void VendorLibrary::noteFailure(const std::string& error) {
  if (failureLogged_) return;
  failureLogged_ = true;
  WriteSoftwareLog(u"load " + Utf8ToUtf16(file_) + u" failed: " + Utf8ToUtf16(error));
}

}  // namespace vorna::vendor
