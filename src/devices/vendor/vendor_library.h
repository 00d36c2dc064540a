#pragma once
// Loading a device vendor's library and binding its exports in groups
// through a table: each reader binds only the groups it calls, so a library
// that lacks one group's exports still serves the others.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace vorna::vendor {

// The address of `name` in a loaded library; null with the loader's error text.
void* LookUpExport(void* library, const char* name, std::string& error);

// Function pointers for the exports `Keys` of `Table`, bound all together or
// not at all. `Table::Key` names an export; `Table::Entry<K>` gives its name
// (kName) and function type (Fn).
template <class Table, typename Table::Key... Keys>
class ExportGroup {
 public:
  using Key = typename Table::Key;

  bool bound() const { return bound_; }

  bool bindFrom(void* library, std::string& error) {
    Functions found{};
    bool all = (lookUp<Keys>(library, std::get<indexOf<Keys>()>(found), error) && ...);
    if (!all) return false;
    functions_ = found;
    bound_ = true;
    return true;
  }
  void unbind() { bound_ = false; }

  template <Key K, class... Args>
  auto call(Args&&... args) const {
    return std::get<indexOf<K>()>(functions_)(std::forward<Args>(args)...);
  }

 private:
  template <Key K>
  using Fn = typename Table::template Entry<K>::Fn;
  using Functions = std::tuple<Fn<Keys>...>;

  template <Key K>
  static constexpr size_t indexOf() {
    constexpr Key keys[] = {Keys...};
    for (size_t i = 0; i < sizeof...(Keys); ++i)
      if (keys[i] == K) return i;
    return sizeof...(Keys);  // not in the group: std::get fails to compile
  }

  template <Key K>
  static bool lookUp(void* library, Fn<K>& function, std::string& error) {
    void* address = LookUpExport(library, Table::template Entry<K>::kName, error);
    function = reinterpret_cast<Fn<K>>(address);
    return address != nullptr;
  }

  Functions functions_{};
  bool bound_ = false;
};

// One library file, loaded on first use and never unloaded once a group is
// bound from it. A library that is missing or lacks an export of the groups
// asked for means "no reader" for that call: the first such failure of the
// object goes to the software log ("load FILE failed: ..."), and the next
// call tries again.
class VendorLibrary {
 public:
  // `file` is looked for in the program directory as it is at each load,
  // never on the library search path; `path`, when given, replaces that.
  explicit VendorLibrary(std::string file, std::string path = {});
  virtual ~VendorLibrary() = default;
  VendorLibrary(const VendorLibrary&) = delete;
  VendorLibrary& operator=(const VendorLibrary&) = delete;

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

 protected:
  // The file name in the program directory to load now; `file` by default.
  // Called with the library's lock held, at each load.
  virtual std::string FileToLoad() { return file_; }

 private:
  bool bindWith(const std::function<bool(void*, std::string&)>& bindFrom);
  void noteFailure(const std::string& error);

  std::mutex lock_;
  const std::string file_;
  const std::string path_;
  void* library_ = nullptr;
  bool inUse_ = false;  // a group is bound: the library stays
  bool failureLogged_ = false;
};

}  // namespace vorna::vendor
