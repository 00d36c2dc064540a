#pragma once
// Loading the HF reader library and binding its operations in groups: each
// reader binds only the groups it uses, so a library that lacks one group's
// exports still serves the others.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "devices/hfrdapi/hfrdapi_ordinals.h"

namespace vorna::hfrdapi {

// The address of `name` in a loaded library; null with the loader's error text.
void* LookUpExport(void* library, const char* name, std::string& error);

// Function pointers for the ordinals `Ns`, bound all together or not at all.
template <Ordinal... Ns>
class OrdinalGroup {
 public:
  bool bound() const { return bound_; }

  bool bindFrom(void* library, std::string& error) {
    std::tuple<typename Export<Ns>::Fn...> found{};
    bool all = (lookUp<Ns>(library, std::get<indexOf<Ns>()>(found), error) && ...);
    if (!all) return false;
    functions_ = found;
    bound_ = true;
    return true;
  }
  void unbind() { bound_ = false; }

  template <Ordinal N, class... Args>
  int32_t call(Args&&... args) const {
    return std::get<indexOf<N>()>(functions_)(std::forward<Args>(args)...);
  }

 private:
  template <Ordinal N>
  static constexpr size_t indexOf() {
    constexpr Ordinal ordinals[] = {Ns...};
    for (size_t i = 0; i < sizeof...(Ns); ++i)
      if (ordinals[i] == N) return i;
    return sizeof...(Ns);  // not in the group: std::get fails to compile
  }

  template <Ordinal N>
  static bool lookUp(void* library, typename Export<N>::Fn& function, std::string& error) {
    void* address = LookUpExport(library, Export<N>::kName, error);
    function = reinterpret_cast<typename Export<N>::Fn>(address);
    return address != nullptr;
  }

  std::tuple<typename Export<Ns>::Fn...> functions_{};
  bool bound_ = false;
};

// What every reader of the family needs: finding, opening and closing it,
// its model, protocol and field, and the cipher.
using DeviceOrdinals = OrdinalGroup<kDeviceCount, kOpenDevice, kDeviceConnected, kCloseDevice,
                                    kModel, kStatus, kRfField, kProtocol, kEncrypt, kDecrypt>;

// The library file, loaded on first use and never unloaded once groups are
// bound from it. A library that is missing or lacks an export of the groups
// asked for means "no reader" for that call: the first such failure of the
// object is written to the software log, and the next call tries again.
class HfrdapiLibrary {
 public:
  // An empty path means the file deployment.ini names ([devices]
  // CardReaderLibrary, default libhfrdapi.so) in the program directory, taken
  // at each load: never the library search path.
  explicit HfrdapiLibrary(std::string path = {});
  HfrdapiLibrary(const HfrdapiLibrary&) = delete;
  HfrdapiLibrary& operator=(const HfrdapiLibrary&) = delete;

  // Binds all of `groups` or none of them.
  template <class... Groups>
  bool bind(Groups&... groups) {
    if ((groups.bound() && ...)) return true;
    return bindWith([&groups...](void* library, std::string& error) {
      if (((groups.bound() || groups.bindFrom(library, error)) && ...)) return true;
      (groups.unbind(), ...);
      return false;
    });
  }

 private:
  bool bindWith(const std::function<bool(void*, std::string&)>& bindFrom);
  std::string deployedFile();
  void noteFailure(const std::string& error);

  std::mutex lock_;
  std::string path_;
  void* library_ = nullptr;
  bool inUse_ = false;  // a group is bound: the library stays
  bool failureLogged_ = false;
  bool badNameLogged_ = false;
};

// The process's library, in the program directory.
HfrdapiLibrary& TheHfrdapiLibrary();

}  // namespace vorna::hfrdapi
