#include "devices/hfrdapi/hfrdapi_library.h"

namespace vorna::hfrdapi {

HfrdapiLibrary& TheHfrdapiLibrary() {
  static HfrdapiLibrary library;
  return library;
}

}  // namespace vorna::hfrdapi
