# Libraries come from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
if(WIN32)
  # The Windows build links ICU statically (scripts/build-windows.sh): its
  # data is a library of its own, and its headers must not ask for DLLs.
  find_package(ICU REQUIRED COMPONENTS uc data)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data advapi32)
endif()
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
if(WIN32)
  # LevelDB's exported target names snappy by its bare name.
  find_package(Snappy CONFIG REQUIRED)
  if(NOT TARGET snappy)
    add_library(snappy INTERFACE IMPORTED)
    set_property(TARGET snappy PROPERTY INTERFACE_LINK_LIBRARIES Snappy::snappy)
  endif()
endif()
find_package(leveldb QUIET)
if(NOT TARGET leveldb::leveldb)
  find_library(LEVELDB_LIB leveldb REQUIRED)
  add_library(leveldb::leveldb UNKNOWN IMPORTED)
  set_target_properties(leveldb::leveldb PROPERTIES IMPORTED_LOCATION ${LEVELDB_LIB})
endif()
find_package(pugixml REQUIRED)
# SIMD UTF-8 validation of shortcuts.vdf texts (simdjson::validate_utf8).
find_package(simdjson REQUIRED)
if(KELPO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
# The loopback HTTP server of the tests, and of the artwork benchmark.
if(KELPO_BUILD_TESTS OR KELPO_BUILD_BENCH)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(KELPO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The window: Dear ImGui with its GLFW and OpenGL 3 back ends, GLFW, OpenGL and
# stb. ImGui keeps 32-bit characters (IMGUI_USE_WCHAR32): Debian's libimgui.a
# has 16-bit ones, with which every character beyond U+FFFF (emoji,
# mathematical letters, historic scripts) that passes through a text field
# becomes U+FFFD. On Linux it is therefore compiled from Debian's source
# (cmake/imgui.cmake); for Windows scripts/windows/build-dependencies.sh builds
# it with the same definition. The definition travels with the target, since
# it changes the size of ImWchar and the layout of ImGui's structures: a file
# that saw another value would silently disagree with the library.
find_library(STB_LIB stb REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
if(WIN32)
  find_library(IMGUI_LIB imgui REQUIRED)
  find_path(IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui REQUIRED)
  add_library(kelpo_imgui INTERFACE)
  target_include_directories(kelpo_imgui INTERFACE ${IMGUI_INCLUDE})
  target_link_libraries(kelpo_imgui INTERFACE ${IMGUI_LIB})
  target_compile_definitions(kelpo_imgui INTERFACE IMGUI_USE_WCHAR32)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/imgui.cmake)
endif()
add_library(kelpo_gui_deps INTERFACE)
target_link_libraries(kelpo_gui_deps INTERFACE kelpo_imgui ${STB_LIB} PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
set(KELPO_GUI_LIBS kelpo_gui_deps)
