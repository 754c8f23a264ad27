#!/bin/sh
# Syntax check of the Win32 side of the operating-system layer with the MinGW
# cross compiler: every source file of src/os that a Windows build compiles
# (all but *_posix.cpp) and every header of src/os, with _WIN32 defined.
set -eu
cd "$(dirname "$0")/.."

CXX=x86_64-w64-mingw32-g++-posix
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-win32: $CXX not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi

# Only the portable header-only libraries are offered to the cross compiler;
# adding all of /usr/include would mix glibc's headers into a Windows build.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
for lib in fmt nlohmann; do
  if [ -d "/usr/include/$lib" ]; then ln -s "/usr/include/$lib" "$shim/$lib"; fi
done

flags="-std=c++23 -fsyntax-only -Wall -Wextra -Isrc -isystem $shim -DFMT_HEADER_ONLY"
status=0
for file in src/os/*.cpp; do
  case "$file" in *_posix.cpp) continue ;; esac
  if ! $CXX $flags "$file"; then
    echo "check-win32: $file failed" >&2
    status=1
  fi
done
for header in src/os/*.h; do
  # Through a one-line file, as a user of the header would include it.
  if ! echo "#include \"${header#src/}\"" | $CXX $flags -x c++ -; then
    echo "check-win32: $header failed" >&2
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "check-win32: src/os compiles for Windows"; fi
exit "$status"
