#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test under a virtual
# display; then the same code again with sanitizers:
#   build/           gcc, the client and every test (arguments go to ctest here)
#   build-sanitize/  clang, address + undefined behaviour, warnings are errors:
#                    every test that does not start the desktop client
#   build-tsan/      clang, thread sanitizer: the channel, print-thread, scale-thread,
#                    telephony and host-name check tests
# VORNA_SANITIZERS=0 skips the two sanitizer runs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNA_BUILD_TESTS=ON -DVORNA_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
scripts/with-display.sh scripts/run-ctest.sh build "$@"

[ "${VORNA_SANITIZERS:-1}" = "0" ] && exit 0
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DVORNA_BUILD_BENCH=OFF)
cmake -S . -B build-sanitize "${clang[@]}" -DVORNA_SANITIZE=address,undefined -DVORNA_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
scripts/with-display.sh scripts/run-ctest.sh build-sanitize
cmake -S . -B build-tsan "${clang[@]}" -DVORNA_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target channel_test print_jobs_test net_test \
  devices_serial_test telephony_test
scripts/run-ctest.sh build-tsan \
  -R 'Channel|PrintQueue|PrintThread|DomainCheck|HostsPins|ScaleThread|LandlineCapture|MobileCapture|TelephonyLab'
