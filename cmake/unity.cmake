# Unity builds: each library and test program compiles its sources in
# batches, one compiler run per batch, so the heavy headers that nearly every
# file includes (fmt, GoogleTest, nlohmann-json, Dear ImGui, the standard
# library's ranges and formatting) are parsed and their templates compiled
# once a batch rather than once a file. See README.md (Test) for what it
# saves. Configure with -DKELPO_UNITY_BUILD=OFF to compile file by file, e.g.
# while editing one file again and again.
option(KELPO_UNITY_BUILD "Compile each library and test program in batches of sources" ON)
set(KELPO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")
if(KELPO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KELPO_UNITY_BATCH_SIZE})
endif()

# Every file joins a batch, so a helper or constant in a file's anonymous
# namespace needs a name of its own within its library or test program: one
# batch would define two of the same name twice, or make them overloads of
# one another. A helper that several tests define alike belongs in a shared
# header (tests/support, or the tests' own folder). A `using` at namespace
# scope reaches the files after it in the batch, so it must not bring in a
# name that those files mean otherwise: the settings library names
# nlohmann::json in full, and the os tests call testing::read_file by that
# name, as the code they test has a read_file of its own.
# Files that still compile on their own, outside the batches:
set(KELPO_UNITY_ALONE
  src/pictures/still.cpp                        # stb_image with its own settings
)
# Test programs built file by file, should a program's files ever be unable
# to share a batch: none at present.
set(KELPO_UNITY_OFF)

# Called once every folder is added: marks the files and programs above, in
# the folders that define their targets.
function(kelpo_unity_exceptions)
  if(NOT KELPO_UNITY_BUILD)
    return()
  endif()
  foreach(file IN LISTS KELPO_UNITY_ALONE)
    get_filename_component(dir ${file} DIRECTORY)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  foreach(target IN LISTS KELPO_UNITY_OFF)
    if(TARGET ${target})
      set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
