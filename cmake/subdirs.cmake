# Adds every folder below `root` (one or two levels deep, e.g. src/steam and
# src/platforms/egs) that holds a CMakeLists.txt, in sorted order.
function(kelpo_add_subdirs root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}/${root}
       LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    kelpo_add_subdirectory(${root}/${dir})
  endforeach()
endfunction()

# add_subdirectory, with the source locations of the folder's files named
# from the source tree on when the compiler is given them as relative paths:
# ccache with a base_dir rewrites each source path relative to the folder
# where the build runs the compiler (this folder's build folder, under make;
# the top one, under Ninja), so "../../../src/core/report.cpp" must lose its
# "../../../" as the whole path loses the source folder.
function(kelpo_add_subdirectory dir)
  file(RELATIVE_PATH from_folder ${CMAKE_BINARY_DIR}/${dir} ${CMAKE_SOURCE_DIR})
  file(RELATIVE_PATH from_top ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  # (CMake ends a path of nothing but ".." with a "/", or not, by version.)
  string(REGEX REPLACE "/$" "" from_folder "${from_folder}")
  string(REGEX REPLACE "/$" "" from_top "${from_top}")
  get_directory_property(options COMPILE_OPTIONS)
  # GCC tries the map given last first: the longer prefix goes last.
  if(from_top)
    add_compile_options(-fmacro-prefix-map=${from_top}/=)
  endif()
  add_compile_options(-fmacro-prefix-map=${from_folder}/=)
  add_subdirectory(${dir})
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${options})
endfunction()

# kelpo_library(<name> [LIBS <libraries...>])
# A static library of every .cpp file in the current folder (not below it).
# Files named *_win32.cpp are only built on Windows, *_posix.cpp elsewhere.
function(kelpo_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    # A subsystem whose code has not landed yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
