# Dear ImGui for the Linux build: Debian's source of the installed
# libimgui-dev's version, fetched by scripts/fetch-imgui-source.sh (run by
# scripts/install-deps.sh) into $KELPO_IMGUI_CACHE/<version>, by default
# /var/cache/kelpo-imgui/<version>, and compiled here as Debian's Makefile
# compiles it (stb's rectangle packer and TrueType reader from libstb, -fPIC),
# but with 32-bit characters. KELPO_IMGUI_SOURCE names another source folder.
# Only what the window uses: the core, imgui_stdlib and the GLFW and OpenGL 3
# back ends.
set(KELPO_IMGUI_SOURCE "" CACHE PATH "Dear ImGui's source folder (empty: Debian's, from the cache)")
if(KELPO_IMGUI_SOURCE)
  set(imgui_dir ${KELPO_IMGUI_SOURCE})
else()
  # Looked up at every configure, so an upgraded libimgui-dev asks for its
  # own source.
  execute_process(COMMAND dpkg-query -W -f=\${source:Version} libimgui-dev
                  OUTPUT_VARIABLE imgui_version RESULT_VARIABLE imgui_status ERROR_QUIET)
  if(NOT imgui_status EQUAL 0 OR imgui_version STREQUAL "")
    message(FATAL_ERROR "libimgui-dev is not installed, so the version of Dear ImGui to build is "
                        "unknown: run scripts/install-deps.sh")
  endif()
  if(DEFINED ENV{KELPO_IMGUI_CACHE})
    set(imgui_dir $ENV{KELPO_IMGUI_CACHE}/${imgui_version})
  else()
    set(imgui_dir /var/cache/kelpo-imgui/${imgui_version})
  endif()
endif()
if(NOT EXISTS ${imgui_dir}/imgui.cpp)
  message(FATAL_ERROR "Dear ImGui's source is not in ${imgui_dir}: run scripts/install-deps.sh, "
                      "which fetches Debian's, or set KELPO_IMGUI_SOURCE to a folder that holds it")
endif()

add_library(kelpo_imgui STATIC
  ${imgui_dir}/imgui.cpp ${imgui_dir}/imgui_draw.cpp ${imgui_dir}/imgui_tables.cpp
  ${imgui_dir}/imgui_widgets.cpp ${imgui_dir}/misc/cpp/imgui_stdlib.cpp
  ${imgui_dir}/backends/imgui_impl_glfw.cpp ${imgui_dir}/backends/imgui_impl_opengl3.cpp)
# The headers where Debian installs them side by side: <imgui.h>,
# <imgui_stdlib.h>, <backends/imgui_impl_glfw.h>.
target_include_directories(kelpo_imgui PUBLIC ${imgui_dir} ${imgui_dir}/misc/cpp)
target_compile_definitions(kelpo_imgui
  PUBLIC IMGUI_USE_WCHAR32
  PRIVATE IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>
          IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>)
# Another's code: its warnings are not ours to mend. Its files were not
# written to be compiled as one.
target_compile_options(kelpo_imgui PRIVATE -w)
set_target_properties(kelpo_imgui PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
# Left uninstrumented in a sanitizer build, as Debian's libimgui.a always
# was: 1.86's OpenGL 3 loader stores 54 function pointers into its table of
# 53 (load_procs in imgui_impl_opengl3_loader.h), and UBSan would end every
# window test there.
if(KELPO_SANITIZE OR KELPO_TSAN)
  target_compile_options(kelpo_imgui PRIVATE -fno-sanitize=all)
endif()
target_link_libraries(kelpo_imgui PUBLIC ${STB_LIB} PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
