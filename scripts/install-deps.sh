#!/bin/sh
# Installs every Debian package that the build, the tests and CI need.
# Safe to run more than once: apt-get skips what is already installed.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git lld ccache
  libfmt-dev libtomlplusplus-dev nlohmann-json3-dev libicu-dev
  libsqlite3-dev libcurl4-openssl-dev libleveldb-dev libsnappy-dev zlib1g-dev libpugixml-dev libsimdjson-dev
  libimgui-dev libglfw3-dev libgl-dev libstb-dev libwebp-dev libx11-dev
  libspng-dev libjpeg62-turbo-dev
  libfontconfig-dev fonts-dejavu-core fonts-noto-cjk
  libsdl2-image-dev
  xvfb libgl1-mesa-dri libglx-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  g++-mingw-w64-x86-64-posix nasm
  libsimdjson-dev
  x11-apps xdotool netpbm
  wine64 icu-devtools tcl dpkg-dev patch xz-utils debian-archive-keyring
  clang-16 libclang-rt-16-dev
  hyperfine

"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

# Dear ImGui is compiled from Debian's source with 32-bit characters
# (cmake/imgui.cmake); libimgui-dev names the version and ships no sources.
# The default cache is under /var/cache, like the Windows libraries'.
if [ "$(id -u)" != "0" ] && [ -z "${KELPO_IMGUI_CACHE:-}" ]; then
  sudo "$(dirname "$0")/fetch-imgui-source.sh"
else
  "$(dirname "$0")/fetch-imgui-source.sh"
fi
