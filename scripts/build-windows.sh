#!/bin/bash
# Cross-builds kelpo.exe and the Windows test executables into build-windows/
# with MinGW-w64, statically linked: build-windows/src/main/kelpo.exe needs no
# DLL but Windows' own.
#
# The libraries come from Debian's source packages of the versions the Linux
# build uses, built once by scripts/windows/build-dependencies.sh into a cache
# outside the clone (KELPO_WINDOWS_CACHE, default /var/cache/kelpo-windows),
# in a folder named by a digest of those versions, the compiler's version and
# the build scripts; a later run with the same digest builds only Kelpo.
#
#   build-windows.sh                 builds (the dependencies when not cached)
#   build-windows.sh --print-cache   prints the dependencies' folder and exits
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${KELPO_JOBS:-$(nproc)}
cache=${KELPO_WINDOWS_CACHE:-/var/cache/kelpo-windows}

./scripts/install-deps.sh

# "<source package>=<version>" for every dependency: the source version of
# the Linux build's package, or apt's candidate for one not installed.
source_version() {  # <binary package> <source package>
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true)
  if [ -z "$version" ]; then
    version=$(apt-cache show --no-all-versions "$1" 2>/dev/null |
              sed -n 's/^Source: .*(\(.*\))$/\1/p; s/^Version: //p' | head -n1)
  fi
  [ -n "$version" ] || { echo "build-windows: no version of $1 known to apt" >&2; exit 1; }
  echo "$2=$version"
}
versions=$(mktemp)
trap 'rm -f "$versions"' EXIT
{
  while read -r binary source; do
    [ -n "$binary" ] && source_version "$binary" "$source"
  done <<'LIST'
libfmt-dev fmtlib
libtomlplusplus-dev tomlplusplus
nlohmann-json3-dev nlohmann-json3
libicu-dev icu
libsqlite3-dev sqlite3
libcurl4-openssl-dev curl
libleveldb-dev leveldb
libsnappy-dev snappy
libpugixml-dev pugixml
libimgui-dev imgui
libglfw3-dev glfw3
libstb-dev libstb
libwebp-dev libwebp
libspng-dev libspng
libjpeg62-turbo-dev libjpeg-turbo
libsdl2-dev libsdl2
libsdl2-image-dev libsdl2-image
libsimdjson-dev simdjson
libcpp-httplib-dev cpp-httplib
libgtest-dev googletest
LIST
  echo "libz-mingw-w64-dev=$(apt-cache show --no-all-versions libz-mingw-w64-dev |
                             sed -n 's/^Version: //p' | head -n1)"
  echo "mingw=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
} > "$versions"

key=$( { cat "$versions"; cat cmake/mingw-w64-x86_64.cmake scripts/debian-apt.sh \
         scripts/windows/build-dependencies.sh scripts/windows/checks/* \
         scripts/windows/patches/*; } | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ "${1:-}" = "--print-cache" ]; then
  echo "$prefix"
  exit 0
fi
if [ -d "$prefix" ]; then
  echo "build-windows: dependencies from $prefix"
else
  mkdir -p "$cache"
  start=$SECONDS
  scripts/windows/build-dependencies.sh "$prefix" "$versions"
  echo "build-windows: dependencies built in $((SECONDS - start)) s"
fi

. ./scripts/compiler-cache.sh
. ./scripts/cmake-generator.sh
# CMake keeps the paths it found into the libraries' folder (fmt_DIR,
# CURL_DIR, ...) in its cache, so a build folder configured against another
# key's libraries would go on linking those. Each configure notes the folder
# it used; with another (or none noted) the build folder is configured
# afresh (with the generator it has), and its objects stay for the compiler
# to reuse.
fresh=()
if [ -f build-windows/CMakeCache.txt ] &&
   [ "$(cat build-windows/kelpo-windows-prefix 2> /dev/null)" != "$prefix" ]; then
  fresh=(--fresh -G "$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build-windows/CMakeCache.txt)")
fi
# shellcheck disable=SC2046
cmake "${fresh[@]}" -S . -B build-windows $(kelpo_generator build-windows) -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DKELPO_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DKELPO_BUILD_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="${KELPO_WINE:-/usr/lib/wine/wine64}" \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
echo "$prefix" > build-windows/kelpo-windows-prefix
cmake --build build-windows -j"$jobs"
echo "build-windows: $repo/build-windows/src/main/kelpo.exe"
