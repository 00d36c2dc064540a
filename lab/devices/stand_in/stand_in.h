#pragma once
// How a stand-in library's exports answer: a code, never an exception, and
// each with the function type the client's table binds it with.
#include <cstdint>
#include <type_traits>

namespace vorna::lab {

// `failed` when the body throws (a lab file that cannot be read or written, memory).
template <class Body>
int32_t Guarded(int32_t failed, Body body) {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

// static_assert(HasTableType<Table entry>(export)).
template <class Entry, class Function>
constexpr bool HasTableType(Function) {
  return std::is_same_v<typename Entry::Fn, Function>;
}

}  // namespace vorna::lab
