// Another process using the lab's caller-ID box: loads the library, opens the
// box, prints "RESULT LAST_ERROR" and exits without closing it. A fresh
// program rather than a fork of the test, which could carry the lab lock of
// one of the test's threads with it.
#include <cstdio>
#include <string>

#include "telephony/caller_id_library.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  vorna::CallerIdOps ops;
  std::string error;
  if (!vorna::BindCallerIdLibrary(argv[1], &ops, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int opened = ops.open(0, 0, 0);
  std::printf("%d %d\n", opened, ops.lastError());
  return 0;
}
