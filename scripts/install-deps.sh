#!/usr/bin/env bash
# Installs the Debian packages the client, its tests and benchmarks need.
# Quiet and quick when everything is already there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libudev-dev libcurl4-openssl-dev libjsoncpp-dev
  libx11-dev libcpp-httplib-dev libpsl-dev libgnutls28-dev libssl-dev curl
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev zlib1g-dev  # receipt pictures: glyphs, cairo surfaces, PNG
  fonts-wqy-microhei                         # the CJK font receipt pictures draw with
  xvfb xauth openbox x11-utils x11-xserver-utils xdotool
  pkexec    # the client asks for root through it (vorna-root-helper)
  iproute2  # network tests build their own namespaces
  pcscd libpcsclite-dev libccid  # membership cards on PC/SC readers
  vsmartcard-vpcd                # the virtual PC/SC reader of the card tests
  xdg-utils librsvg2-common  # the package's dependency; the icon's SVG at build time
  lintian appstream          # the package's checks
  mutter xwayland dbus-daemon  # a headless Wayland session with XWayland for the tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an update, a second checkout's tests) may hold the lock: wait for it.
wait_lock=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${wait_lock[@]}" update -qq
"${sudo_cmd[@]}" apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
