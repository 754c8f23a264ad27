# Test files follow the sources' naming: *_posix_test.cpp holds tests of what
# exists only on POSIX systems and *_win32_test.cpp their Windows
# counterparts; each is built only for its system.
function(kelpo_test_sources out)
  set(sources ${ARGN})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix_test\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32_test\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Registers a test executable's tests with CTest. When cross-building (the
# Windows build, whose tests run under Wine) the tests are listed when CTest
# runs rather than after each link, and scripts/test-windows.sh runs every
# executable named in test-executables.txt.
function(kelpo_register_tests name)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KELPO_TEST_EXECUTABLES $<TARGET_FILE:${name}>)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()

# Tests are most of the build. With light optimisation and no debug
# information they compile two to three times faster, and what they test
# keeps the build type's flags. (Not -O0: it compiles slower than -O1, as
# GCC then emits every inline function, and MinGW's GCC 12 emits
# std::type_info's inline operator== beside libstdc++'s own, so the link
# fails.) Under the sanitizers -Og compiles 25-30% faster than -O1 and,
# unlike -O0, keeps UndefinedBehaviorSanitizer's object-size checks, which
# need GCC's object-size pass. Configure with -DKELPO_TEST_DEBUG_INFO=ON to
# step through a test in a debugger.
option(KELPO_TEST_DEBUG_INFO "Build the tests with the build type's optimisation and debug information" OFF)
function(kelpo_test_compile_options target)
  if(NOT KELPO_TEST_DEBUG_INFO)
    if(KELPO_SANITIZE OR KELPO_TSAN)
      target_compile_options(${target} PRIVATE -Og -g0)
    else()
      target_compile_options(${target} PRIVATE -O1 -g0)
    endif()
    # Optimised under the sanitizers, GCC 12 takes a moved std::variant inside
    # a std::expected for uninitialised: a known false alarm.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()

# The main function of a test executable. With DRAWING_ROLE it is
# tests/support/drawing_test_main.cpp, which takes the SVG drawing role
# before GoogleTest starts, as kelpo does: the tests draw SVGs in copies of
# their own program, the way the window does.
function(kelpo_test_main name drawing_role)
  if(drawing_role)
    target_link_libraries(${name} PRIVATE kelpo_drawing_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
endfunction()

# kelpo_add_test(<name> [DRAWING_ROLE] SOURCES <files...> LIBS <libraries...>)
# Builds a GoogleTest executable and registers each of its tests with CTest.
function(kelpo_add_test name)
  cmake_parse_arguments(ARG "DRAWING_ROLE" "" "SOURCES;LIBS" ${ARGN})
  kelpo_test_sources(sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  kelpo_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelpo_test_support GTest::gtest GTest::gmock)
  kelpo_test_main(${name} "${ARG_DRAWING_ROLE}")
  kelpo_register_tests(${name} PROPERTIES TIMEOUT 300)
endfunction()

# kelpo_folder_tests(<name> [DRAWING_ROLE] LIBS <libraries...>)
# One test executable of every *_test.cpp in the current folder.
function(kelpo_folder_tests name)
  cmake_parse_arguments(ARG "DRAWING_ROLE" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  kelpo_test_sources(sources ${sources})
  if(sources)
    if(ARG_DRAWING_ROLE)
      kelpo_add_test(${name} DRAWING_ROLE SOURCES ${sources} LIBS ${ARG_LIBS})
    else()
      kelpo_add_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
    endif()
  endif()
endfunction()

# kelpo_serial_test(<name> <lock> SOURCES ... LIBS ... [ENVIRONMENT VAR=value...]):
# like kelpo_add_test, but no two tests holding the same `lock` run at the
# same time; ENVIRONMENT is set for each of its tests.
function(kelpo_serial_test name lock)
  cmake_parse_arguments(ARG "DRAWING_ROLE" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  kelpo_test_sources(sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  kelpo_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelpo_test_support GTest::gtest GTest::gmock)
  kelpo_test_main(${name} "${ARG_DRAWING_ROLE}")
  set(environment)
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  kelpo_register_tests(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${lock} ${environment})
endfunction()

# Writes test-executables.txt (one path a line) into the build folder once
# every test folder is added.
function(kelpo_write_test_list)
  get_property(executables GLOBAL PROPERTY KELPO_TEST_EXECUTABLES)
  list(JOIN executables "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-executables.txt CONTENT "${text}\n")
endfunction()
