/*
 * A function-local static pair, built on the first call and shared by every caller.
 */
#include "devices/tags/rfidlib_library.h"

namespace vorna::rfidlib {

RfidLibraries& TheRfidLibraries() {
  static RfidLibraries libraries;
  return libraries;
}

}  // namespace vorna::rfidlib
