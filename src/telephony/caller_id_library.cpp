/*
 * Loads the caller-ID library with dlopen and fills CallerIdOps from the kBindings table, all or
 * nothing: ops is written only after every symbol has resolved, and any failure unloads the
 * library through the unique_ptr's closer. ProcessCallerIdLibrary caches the result for the
 * process under a mutex and retries until one bind succeeds.
 */
#include "telephony/caller_id_library.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "config/paths.h"
#include "platform/never_destroyed.h"

namespace vorna {
namespace {

// Assign<&CallerIdOps::open> casts the raw symbol to the exact pointer type of that member, so
// each table row carries its own typed setter.
template <auto Slot>
void Assign(CallerIdOps& ops, void* symbol) {
  using Function = std::remove_reference_t<decltype(ops.*Slot)>;
  ops.*Slot = reinterpret_cast<Function>(symbol);
}

struct Binding {
  int ordinal;
  const char* name;
  void (*assign)(CallerIdOps&, void*);
};

// The one place that knows the library's exported names.
constexpr Binding kBindings[] = {
    {18, "cidbox_open", Assign<&CallerIdOps::open>},
    {19, "cidbox_close", Assign<&CallerIdOps::close>},
    {37, "cidbox_channel_info", Assign<&CallerIdOps::channelInfo>},
    {34, "cidbox_event_callback", Assign<&CallerIdOps::eventCallback>},
    {22, "cidbox_set_param", Assign<&CallerIdOps::setParam>},
    {200, "cidbox_last_error", Assign<&CallerIdOps::lastError>},
};

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

bool BindCallerIdLibrary(const std::string& path, CallerIdOps* ops, std::string* error) {
  // RTLD_NOW makes unresolved dependencies fail here rather than at a later call.
  std::unique_ptr<void, LibraryCloser> library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) {
    *error = LastDlError();
    return false;
  }
  CallerIdOps bound;
  for (const Binding& binding : kBindings) {
    // dlerror is cleared first, so the message after a failed dlsym belongs to this lookup.
    dlerror();
    void* symbol = dlsym(library.get(), binding.name);
    if (!symbol) {
      *error = LastDlError() + " (operation " + std::to_string(binding.ordinal) + ")";
      return false;
    }
    binding.assign(bound, symbol);
  }
  *ops = bound;
  // Kept loaded for the life of the process: its thread may call back until exit.
  static_cast<void>(library.release());
  return true;
}

const CallerIdOps* ProcessCallerIdLibrary(std::string* error) {
  struct Loaded {
    std::mutex lock;
    bool bound = false;
    CallerIdOps ops;
  };
  static NeverDestroyed<Loaded> loaded;
  std::lock_guard guard(loaded->lock);
  if (!loaded->bound)
    loaded->bound =
        BindCallerIdLibrary(ProgramDirectory() + kCallerIdLibraryFile, &loaded->ops, error);
  return loaded->bound ? &loaded->ops : nullptr;
}

}  // namespace vorna
