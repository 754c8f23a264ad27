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

# Files that compile on their own, outside the batches: a helper or constant
# in their anonymous namespace has the name of another file's in the same
# library or test program (one batch would define it twice), or they say
# `using` at namespace scope, which would reach the files after them.
set(KELPO_UNITY_ALONE
  src/os/safe_write.cpp                         # errno_code, as process_posix.cpp
  src/pictures/png.cpp                          # kPngSignature, as ico.cpp
  src/pictures/still.cpp                        # stb_image with its own settings
  src/pictures/webp_cost.cpp                    # le32, kDamaged
  src/pictures/webp_walk.cpp                    # le32, kMb, tag_is
  src/settings/last_scan.cpp                    # using nlohmann::json
  src/settings/renames.cpp                      # using nlohmann::json
  src/shortcuts_vdf/shortcuts_file.cpp          # kMap, kText, kEnd, as entry_reader.cpp
  src/shortcuts_vdf/utf8_check.cpp              # is_ascii, as field_names.cpp
  src/steamgriddb_client/request_urls.cpp       # value_text, as records.cpp
  tests/support/registry_file.cpp               # widen, as test_support.cpp
  tests/main/no_ui_run_test.cpp                 # run_kelpo, contains, hand_made_file
  tests/main/no_ui_wine_posix_test.cpp          # hand_made_file
  tests/platforms/platforms_load_test.cpp       # load_capturing
  tests/platforms/gog/gog_scan_test.cpp         # gog_record
  tests/platforms/standalone/executable_names_test.cpp  # p
  tests/platforms/standalone/platform_test.cpp  # p
  tests/settings/renames_test.cpp               # lines_of, as last_scan_test.cpp
  tests/shortcuts_vdf/shortcuts_file_round_trip_test.cpp  # vdf_bytes, kEnd2
  tests/shortcuts_vdf/shortcuts_file_write_test.cpp       # vdf_bytes
  tests/steamgriddb_client/records_test.cpp     # image_json, as client_test.cpp
  tests/sync/synchronization_test.cpp           # same_record, as icon_repair_test.cpp
)
# Test programs built file by file: most of their files define the same
# helpers (as_bytes and others in eight of the pictures tests), or name the
# test helpers (read_file, write_file) that the code under test also has.
set(KELPO_UNITY_OFF pictures_tests os_tests)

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
