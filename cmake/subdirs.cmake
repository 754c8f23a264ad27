# Adds every folder below `root` (one or two levels deep, e.g. src/steam and
# src/platforms/egs) that holds a CMakeLists.txt, in sorted order.
function(kelpo_add_subdirs root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}/${root}
       LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${root}/${dir})
  endforeach()
endfunction()
