#pragma once
// The HF reader library: its ordinals bound in groups through the table, from
// the one library file of the process.
#include <string>

#include "devices/hfrdapi/hfrdapi_ordinals.h"
#include "devices/vendor/vendor_library.h"

namespace vorna::hfrdapi {

struct OrdinalTable {
  using Key = Ordinal;
  template <Ordinal N>
  using Entry = Export<N>;
};

// Function pointers for the ordinals `Ns`, bound all together or not at all.
template <Ordinal... Ns>
using OrdinalGroup = vendor::ExportGroup<OrdinalTable, Ns...>;

// What every reader of the family needs: finding, opening and closing it,
// its model, protocol and field, and the cipher.
using DeviceOrdinals = OrdinalGroup<kDeviceCount, kOpenDevice, kDeviceConnected, kCloseDevice,
                                    kModel, kStatus, kRfField, kProtocol, kEncrypt, kDecrypt>;
// The cipher alone, for tags read through another library.
using CipherOrdinals = OrdinalGroup<kEncrypt, kDecrypt>;

// The HF reader library of the deployment (or `path`), at each load.
class HfrdapiLibrary : public vendor::VendorLibrary {
 public:
  // An empty path means the file deployment.ini names ([devices]
  // CardReaderLibrary, default libhfrdapi.so) in the program directory, taken
  // at each load: never the library search path.
  explicit HfrdapiLibrary(std::string path = {})
      : VendorLibrary("libhfrdapi.so", std::move(path)) {}

 protected:
  std::string FileToLoad() override;

 private:
  bool badNameLogged_ = false;
};

// The process's library, shared by the card reader and the tag reader: one
// load and one failure line per process.
HfrdapiLibrary& TheHfrdapiLibrary();

}  // namespace vorna::hfrdapi
