# Checks that every include between Kelpo's rooms (the folders under src/)
# points down the layers, and that only the window's rooms see ImGui.
#
#   cmake -DROOT=<folder holding src/> -P check_layers.cmake
#
# Fails, naming each offending file and line, when a file under src/<room>
# includes "<other room>/..." of a room that does not stand below it, when a
# folder under src/ is missing from the table, or when a file outside the
# window's rooms includes ImGui or GLFW.

cmake_minimum_required(VERSION 3.25)

# The rooms, bottom up. Rooms joined by "|" stand side by side: neither may
# include the other.
set(layers core os "shortcuts_vdf|steamgriddb_client" "pictures|settings" steam sync platforms
           steamgriddb app ui main)
set(window_rooms ui main)

set(level 0)
foreach(group IN LISTS layers)
  string(REPLACE "|" ";" rooms "${group}")
  foreach(room IN LISTS rooms)
    set(level_of_${room} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<folder holding src/>")
endif()
set(faults "")
file(GLOB rooms RELATIVE ${ROOT}/src LIST_DIRECTORIES true ${ROOT}/src/*)
foreach(room IN LISTS rooms)
  if(IS_DIRECTORY ${ROOT}/src/${room} AND NOT DEFINED level_of_${room})
    list(APPEND faults "src/${room}: a room that is not in the table of layers")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT}/src ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
list(SORT files)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" room "${file}")
  if(NOT DEFINED level_of_${room})
    continue()
  endif()
  file(STRINGS ${ROOT}/src/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/")
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL room OR NOT DEFINED level_of_${target})
        continue()
      endif()
      if(NOT level_of_${target} LESS level_of_${room})
        list(APPEND faults "src/${file}: ${room} includes ${target}, which does not stand below it: ${line}")
      endif()
    elseif(line MATCHES "[<\"](imgui|GLFW/|backends/imgui)" AND NOT room IN_LIST window_rooms)
      list(APPEND faults "src/${file}: ${room} is not part of the window but includes ${line}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that point up the layers (bottom up: ${layers}):\n  ${text}")
endif()
