#!/bin/bash
# Builds every library kelpo.exe and its tests link, for 64-bit Windows, from
# Debian's source packages, and installs them (static, Release) into one
# prefix laid out like Debian's own: include/, lib/, lib/pkgconfig/,
# lib/cmake/.
#
#   build-dependencies.sh <prefix> <versions file>
#
# The versions file holds "<source package>=<version>" lines (see
# build-windows.sh). Sources are fetched with a private apt configuration
# (scripts/debian-apt.sh), so the system's apt sources are never touched.
# Work happens in <prefix>.work, which is removed on success; the prefix
# appears only when everything is built.
set -euo pipefail

prefix=$1
versions_file=$2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
jobs=${KELPO_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
CC=$triple-gcc-posix
CXX=$triple-g++-posix

work=$prefix.work
stage=$prefix.partial
rm -rf "$work" "$stage"
mkdir -p "$work/logs" "$work/src" "$stage/include" "$stage/lib/pkgconfig"

version_of() { sed -n "s/^$1=//p" "$versions_file"; }

# --- sources -----------------------------------------------------------------
debian_apt() { "$repo/scripts/debian-apt.sh" "$work/apt" "$@"; }

echo "build-windows: fetching Debian sources"
debian_apt update > "$work/logs/apt-update.log" 2>&1 ||
  { cat "$work/logs/apt-update.log"; exit 1; }
cd "$work/src"
wanted=()
while IFS== read -r package version; do
  [ -n "$package" ] || continue
  case $package in
    googletest|tomlplusplus|libz-mingw-w64-dev|mingw) continue ;;
  esac
  wanted+=("$package=$version")
done < "$versions_file"
debian_apt source --download-only "${wanted[@]}" > "$work/logs/apt-source.log" 2>&1 ||
  { cat "$work/logs/apt-source.log"; exit 1; }
# toml++ is header-only for us; Debian's archive no longer serves its source
# files for this version, so its headers come from the binary package of the
# same version (the very headers the Linux build compiles against).
debian_apt download "libtomlplusplus-dev=$(version_of tomlplusplus)" \
  "libz-mingw-w64-dev=$(version_of libz-mingw-w64-dev)" > "$work/logs/apt-download.log" 2>&1 ||
  { cat "$work/logs/apt-download.log"; exit 1; }
for dsc in *.dsc; do
  dpkg-source -q -x "$dsc" > /dev/null 2>&1 &
done
wait
src() { echo "$work/src/$(cd "$work/src" && ls -d "$1"-[0-9]*/ | head -n1)"; }

# CMake's configure checks ask MinGW about headers, functions, flags and type
# sizes with one small compile and link each: for a small library, most of
# its build time. scripts/windows/checks/<name>.cmake holds the answers for
# the source and MinGW versions named on its first line; with those versions
# it is CMake's initial cache and the questions it answers are not asked
# again (any it lacks still are). With other versions, or none, every check
# runs and its answers are left in <prefix>/share/kelpo/checks/<name>.cmake,
# the file to copy there.
checks_key() {  # <source package>
  echo "# $1=$(version_of "$1") mingw=$(version_of mingw)"
}

# The answers of a configured build's checks: each is an internal cache entry
# under a comment that names the kind of check.
save_checks() {  # <name> <source package>
  mkdir -p "$stage/share/kelpo/checks"
  {
    checks_key "$2"
    echo "# The answers of $1's configure checks under MinGW (scripts/windows/build-dependencies.sh)."
    awk '/^\/\/(Have |Result of TRY_|Test |Curl test|CHECK_TYPE_SIZE)/ { check = 1; next }
         check && /^[A-Za-z0-9_]+:INTERNAL=/ {
           name = substr($0, 1, index($0, ":") - 1); value = substr($0, index($0, "=") + 1)
           printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", name, value
         }
         { check = 0 }' "$work/build/$1/CMakeCache.txt"
  } > "$stage/share/kelpo/checks/$1.cmake"
  echo "$1's checks all ran: their answers are in share/kelpo/checks/$1.cmake"
}

cmake_build() {  # <name> <source package> <source dir> [cmake options...]
  local name=$1 package=$2 source=$3 checks=$here/checks/$1.cmake seed=()
  shift 3
  if [ -f "$checks" ] && [ "$(head -n1 "$checks")" = "$(checks_key "$package")" ]; then
    seed=(-C "$checks")
  fi
  cmake -S "$source" -B "$work/build/$name" -G "Unix Makefiles" "${seed[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKELPO_WINDOWS_PREFIX="$stage" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
  [ "${#seed[@]}" -gt 0 ] || save_checks "$name" "$package"
  cmake --build "$work/build/$name" -j"$jobs"
  cmake --install "$work/build/$name"
}

# --- one function per library --------------------------------------------------
build_zlib() {
  mkdir -p "$work/zlib"
  dpkg-deb -x "$work"/src/libz-mingw-w64-dev_*.deb "$work/zlib"
  cp -r "$work/zlib/usr/$triple/include/." "$stage/include/"
  cp "$work/zlib/usr/$triple/lib/libz.a" "$stage/lib/"
}

build_headers() {
  mkdir -p "$work/toml"
  dpkg-deb -x "$work"/src/libtomlplusplus-dev_*.deb "$work/toml"
  cp -r "$work/toml/usr/include/toml++" "$stage/include/"
  # Used header-only: every inline definition comes from the headers.
  cat > "$stage/lib/pkgconfig/tomlplusplus.pc" <<PC
prefix=$stage
includedir=\${prefix}/include
Name: tomlplusplus
Description: TOML config file parser and serializer for C++
Version: $(version_of tomlplusplus | sed 's/+.*//')
Cflags: -I\${includedir} -DTOML_HEADER_ONLY=1
PC
  cmake_build nlohmann-json nlohmann-json3 "$(src nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
  # cpp-httplib as its single header (the loopback test servers); Winsock
  # comes with it.
  cp "$(src cpp-httplib)/httplib.h" "$stage/include/"
  cat > "$stage/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$stage
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library
Version: $(version_of cpp-httplib | sed 's/+.*//')
Libs: -lws2_32
Cflags: -I\${includedir}
PC
}

build_fmt() { cmake_build fmt fmtlib "$(src fmtlib)" -DFMT_TEST=OFF -DFMT_DOC=OFF; }

build_googletest() {
  cmake_build googletest googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_snappy() {
  local dir
  dir=$(src snappy)
  # Debian's patch names both the static and the shared target libsnappy.a.
  sed -i '/snappy-static PROPERTIES OUTPUT_NAME snappy/d' "$dir/CMakeLists.txt"
  cmake_build snappy snappy "$dir" -DSNAPPY_BUILD_TESTS=OFF -DSNAPPY_BUILD_BENCHMARKS=OFF
}

build_leveldb() {
  local dir
  dir=$(src leveldb)
  patch -d "$dir" -p1 < "$here/patches/leveldb-rename-backslashes.patch"
  cmake_build leveldb leveldb "$dir" -DLEVELDB_BUILD_TESTS=OFF -DLEVELDB_BUILD_BENCHMARKS=OFF \
    -DLEVELDB_INSTALL=ON -DHAVE_SNAPPY=ON -DHAVE_CRC32C=OFF -DHAVE_TCMALLOC=OFF \
    -DCMAKE_CXX_FLAGS="-I$stage/include" -DCMAKE_EXE_LINKER_FLAGS="-L$stage/lib"
}

build_pugixml() { cmake_build pugixml pugixml "$(src pugixml)" -DPUGIXML_BUILD_TESTS=OFF; }

build_glfw() {
  cmake_build glfw glfw3 "$(src glfw3)" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF
}

build_webp() {
  cmake_build webp libwebp "$(src libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
}

# libspng is one C file. Its CMake build cannot make a static library alone
# (0.7.3 sets include folders on the shared target it then skips), and
# Debian builds it with meson: it is compiled here as Debian's build does,
# into the archive and pkg-config file (spng.pc) Debian installs. SPNG_STATIC
# keeps its header from declaring DLL imports.
build_spng() {
  local dir
  dir=$(src libspng)
  mkdir -p "$work/build/spng"
  $CC -O2 -std=c99 -DSPNG_STATIC -I"$stage/include" -c "$dir/spng/spng.c" -o "$work/build/spng/spng.o"
  $triple-ar rcs "$stage/lib/libspng.a" "$work/build/spng/spng.o"
  cp "$dir/spng/spng.h" "$stage/include/"
  cat > "$stage/lib/pkgconfig/spng.pc" <<PC
prefix=$stage
Name: spng
Description: PNG decoding and encoding library
Version: $(version_of libspng | sed 's/-.*//')
Libs: -L\${prefix}/lib -lspng -lz
Cflags: -I\${prefix}/include -DSPNG_STATIC
PC
}

# libjpeg-turbo with its SIMD code (assembled by nasm): without it the
# Windows program would decode JPEG several times slower than the stb_image
# it replaces, which has SSE2 paths of its own.
build_jpeg_turbo() {
  cmake_build jpeg-turbo libjpeg-turbo "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_INSTALL_LIBDIR="$stage/lib"
}

# SDL2 only as far as SDL2_image's SVG loader needs it: surfaces, memory
# streams and its error text. Every subsystem that talks to a device is off,
# and so is its own C library check (SDL then uses its own string and maths
# functions, as its Windows builds do), which spares ~300 configure probes.
build_sdl2() {
  local dir
  dir=$(src libsdl2)
  # Its dynamic API (a table through which a newer SDL DLL can stand in) has
  # no use in a static program and names the functions of every subsystem.
  sed -i 's/^#define SDL_DYNAMIC_API 1$/#define SDL_DYNAMIC_API 0/' "$dir/src/dynapi/SDL_dynapi.h"
  cmake_build sdl2 libsdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_LIBC=OFF -DSDL_CCACHE=OFF -DSDL_AUDIO=OFF -DSDL_VIDEO=OFF \
    -DSDL_RENDER=OFF -DSDL_EVENTS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_POWER=OFF -DSDL_TIMERS=OFF -DSDL_LOADSO=OFF -DSDL_FILESYSTEM=OFF -DSDL_SENSOR=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_DIRECTX=OFF -DSDL_XINPUT=OFF -DSDL_WASAPI=OFF \
    -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF
}

# SDL2_image with SVG (its own nanosvg) as the only format.
build_sdl2_image() {
  local formats=() format
  for format in AVIF BMP GIF JPG JXL LBM PCX PNG PNM QOI TGA TIF WEBP XCF XPM XV; do
    formats+=("-DSDL2IMAGE_$format=OFF")
  done
  cmake_build sdl2-image libsdl2-image "$(src libsdl2-image)" -DSDL2IMAGE_SVG=ON "${formats[@]}" \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF
}

build_simdjson() {
  cmake_build simdjson simdjson "$(src simdjson)" -DSIMDJSON_DEVELOPER_MODE=OFF \
    -DSIMDJSON_ENABLE_THREADS=ON
}

# stb and Dear ImGui through Debian's own Makefiles, so the Windows archives
# hold what the Linux ones hold (ImGui: its GLFW and OpenGL back ends; stb's
# font packing comes from libstb, as Debian builds it). ImGui keeps 32-bit
# characters (IMGUI_USE_WCHAR32), as on Linux (cmake/imgui.cmake): with 16-bit
# ones every character beyond U+FFFF that passes through a text field turns
# into U+FFFD. Every consumer gets the same definition from
# cmake/dependencies.cmake, since it changes the size of ImWchar and with it
# the layout of ImGui's structures.
build_stb() {
  local dir
  dir=$(src libstb)
  make -C "$dir" -j"$jobs" CC="$CC" AR=$triple-ar CFLAGS="-O2 -Wall -fwrapv" \
    MULTIARCH=$triple PREFIX="$stage" LIBDIR=lib libstb.a stb.pc
  mkdir -p "$stage/include/stb"
  cp "$dir"/*.h "$dir/deprecated/stb.h" "$stage/include/stb/"
  cp "$dir/libstb.a" "$stage/lib/"
  cp "$dir/stb.pc" "$stage/lib/pkgconfig/"
}

build_imgui() {
  local dir sources
  dir=$(src imgui)
  sources="imgui.cpp imgui_demo.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp
    misc/cpp/imgui_stdlib.cpp backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl2.cpp
    backends/imgui_impl_opengl3.cpp"
  local options=(CXX="$CXX" AR=$triple-ar PKG_CONFIG=true LIBS= CXXFLAGS="-O2 -Wall -DIMGUI_USE_WCHAR32 -I$stage/include"
                 SRCS="$sources" VERSION=1.86 MULTIARCH=$triple PREFIX="$stage" LIBDIR=lib)
  make -C "$dir" -j"$jobs" "${options[@]}" libimgui.a imgui.pc
  make -C "$dir" "${options[@]}" install-static install-header
}

build_sqlite() {
  local dir flags
  dir=$(src sqlite3)
  # Debian's source has no amalgamation; a native configure makes sqlite3.c.
  mkdir -p "$work/build/sqlite-native"
  (cd "$work/build/sqlite-native" && "$dir/configure" --disable-tcl > /dev/null &&
     make sqlite3.c sqlite3.h > /dev/null)
  # The compile flags of Debian's own build (debian/rules).
  flags="-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1
    -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
    -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000"
  # shellcheck disable=SC2086
  $CC $flags -c "$work/build/sqlite-native/sqlite3.c" -o "$work/build/sqlite-native/sqlite3.o"
  $triple-ar rcs "$stage/lib/libsqlite3.a" "$work/build/sqlite-native/sqlite3.o"
  cp "$work/build/sqlite-native/sqlite3.h" "$dir/src/sqlite3ext.h" "$stage/include/" 2>/dev/null ||
    cp "$work/build/sqlite-native/sqlite3.h" "$stage/include/"
  cat > "$stage/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$stage
Name: SQLite
Description: SQL database engine
Version: $(version_of sqlite3 | sed 's/-.*//')
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
PC
}

# curl: its checks come from scripts/windows/checks/curl.cmake, as for every
# library built with CMake. PICKY_COMPILER only adds warnings to curl's own compile, and
# takes some 35 checks. Its sources compile in batches (CMake's unity build):
# each of its 150 files includes windows.h and Winsock's headers, which cost
# MinGW more than the file itself, so batches of them build in about a third
# of the processor time.
build_curl() {
  cmake_build curl curl "$(src curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_SHARED_LIBS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DPICKY_COMPILER=OFF -DCMAKE_UNITY_BUILD=ON
}

# ICU with Debian's native ICU tools (icu-devtools, same version) standing in
# for the native half of a cross build, and its data cut down to what Kelpo
# uses: normalisation and case mapping, no locale, collation or converter
# tables (about 120 KB instead of 31 MB). Only its common library is built:
# Kelpo uses nothing of i18n (collation, formatting, transliteration), which
# is more than half of ICU's code.
build_icu() {
  local dir cross data
  dir=$(src icu)/source
  cross=$work/build/icu-native
  mkdir -p "$cross/bin" "$cross/lib" "$cross/config"
  for tool in /usr/bin/{derb,genbrk,gencfu,gencnval,gendict,genrb,makeconv,pkgdata} \
              /usr/sbin/{genccode,gencmn,gennorm2,gensprep,icupkg}; do
    ln -sf "$tool" "$cross/bin/"
  done
  printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\nTOOLBINDIR=$(cross_buildroot)/bin\nTOOLLIBDIR=$(cross_buildroot)/lib\nINVOKE=\nPKGDATA_INVOKE=\n' \
    "$(version_of icu | sed 's/-.*//')" > "$cross/config/icucross.mk"
  echo 'CURR_FULL_DIR=$(shell pwd)' > "$cross/config/icucross.inc"

  data=$dir/data/in/icudt72l.dat
  icupkg -l "$data" | grep -Ev '^(nfc|nfkc|nfkc_cf|uts46)\.nrm$|^(ucase|uprops|ubidi|pnames|ulayout|uemoji|cnvalias)\.icu$' \
    > "$work/icu-data-removed.txt"
  # The items are named after the archive, so the cut-down copy keeps its name.
  mkdir -p "$work/icu-data"
  icupkg -r "$work/icu-data-removed.txt" "$data" "$work/icu-data/$(basename "$data")"
  cp "$work/icu-data/$(basename "$data")" "$data"

  mkdir -p "$work/build/icu" "$stage/bin"
  (cd "$work/build/icu" &&
     CC=$CC CXX=$CXX CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
     "$dir/configure" --host=$triple --with-cross-build="$cross" --prefix="$stage" \
       --enable-static --disable-shared --disable-tools --disable-tests --disable-samples \
       --disable-extras --disable-layoutex --disable-icuio --with-data-packaging=static \
       > /dev/null &&
     mkdir -p lib bin &&
     for part in stubdata common data; do
       make -j"$jobs" -C "$part" > /dev/null && make -C "$part" install > /dev/null || exit 1
     done)
  # The data archive is installed as bin/sicudt.a and lib/libsicudt.a is an
  # empty stub; give the libraries the names CMake's FindICU looks for.
  cp "$stage/bin/sicudt.a" "$stage/lib/libicudt.a"
  cp "$stage/lib/libsicuuc.a" "$stage/lib/libicuuc.a"
  rm -f "$stage/lib/libsicudt.a"
}

run() {  # <library>: runs build_<library> with its output in a log file
  local log=$work/logs/$1.log start=$SECONDS status=0 cpu
  # A shell of its own, never called from an if or beside || (where bash
  # ignores errexit), so any failing step ends the library's build. Its
  # processor time (user and system, of every program it ran) is reported
  # beside the wall time: the libraries build side by side, so on a machine
  # with few cores the stage lasts about as long as their processor times
  # added up, over the number of cores.
  ("build_$1"; times > "$work/logs/$1.times") > "$log" 2>&1 &
  wait $! || status=$?
  if [ "$status" -eq 0 ]; then
    cpu=$(sed -n 2p "$work/logs/$1.times" | tr 'ms' '  ' |
          awk '{ printf "%.0f", $1 * 60 + $2 + $3 * 60 + $4 }')
    echo "build-windows: $1 built in $((SECONDS - start)) s ($cpu s of processor time)"
  else
    echo "build-windows: building $1 failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}

# ICU, curl and SQLite (whose one big file takes a while) build beside the
# rest, which build one after another.
echo "build-windows: building the dependencies into $prefix"
run zlib
run headers
pids=()
run icu & pids+=($!)
run curl & pids+=($!)
run sqlite & pids+=($!)
( for lib in fmt googletest snappy leveldb pugixml glfw webp spng jpeg_turbo stb imgui simdjson sdl2 sdl2_image; do
    run "$lib"
  done ) & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] || exit 1

# pkg-config and some CMake files hold the folder they were installed to.
grep -rlF "$stage" "$stage" --include='*.pc' --include='*.cmake' |
  xargs -r sed -i "s|$stage|$prefix|g"
cp "$versions_file" "$stage/VERSIONS"
rm -rf "$prefix"
mv "$stage" "$prefix"
rm -rf "$work"
