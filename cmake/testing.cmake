# kelpo_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# Builds a GoogleTest executable and registers each of its tests with CTest.
function(kelpo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelpo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# kelpo_folder_tests(<name> LIBS <libraries...>)
# One test executable of every *_test.cpp in the current folder.
function(kelpo_folder_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(sources)
    kelpo_add_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
  endif()
endfunction()

# kelpo_serial_test(<name> <lock> SOURCES ... LIBS ...): like kelpo_add_test,
# but no two tests holding the same `lock` run at the same time.
function(kelpo_serial_test name lock)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelpo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${lock})
endfunction()
