# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (the
# "-posix" ones: std::thread and std::mutex need the POSIX thread model).
#
# KELPO_WINDOWS_PREFIX names the folder that holds the dependencies built for
# Windows (scripts/build-windows.sh); libraries, headers, CMake packages and
# pkg-config files are looked up there and in MinGW's own folder, never in the
# build machine's /usr. Every program is linked statically, so an .exe needs
# no DLL but Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# Toolchain files are read again for every try_compile; these carry the
# prefix into them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELPO_WINDOWS_PREFIX)
if(NOT KELPO_WINDOWS_PREFIX AND DEFINED ENV{KELPO_WINDOWS_PREFIX})
  set(KELPO_WINDOWS_PREFIX $ENV{KELPO_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH ${KELPO_WINDOWS_PREFIX} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${KELPO_WINDOWS_PREFIX})
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config reads only the Windows prefix's files.
if(KELPO_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${KELPO_WINDOWS_PREFIX}/lib/pkgconfig:${KELPO_WINDOWS_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
