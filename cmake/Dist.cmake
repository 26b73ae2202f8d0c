# A folder that runs from anywhere: `make dist` installs the player, the tool, the five
# shared core libraries and our plugins into dist/ as
#
#   dist/halcyrne  dist/velkaram  dist/lib/libvk_*.so  dist/plugins/example.so picture.so shader.so
#
# The player carries the core itself (src/player/CMakeLists.txt) and needs nothing of
# lib/, so it can be copied alone. The tool names the core libraries. A plugin names
# none: it binds to the core of the program that loads it, wherever it was staged,
# and needs no RUNPATH.
#
# The build tree's binaries name the build folders in their RUNPATH; the installed
# ones name only places relative to themselves ($ORIGIN), so the folder can be copied
# or moved anywhere.
#
# CMake's own install-time rewrite of a RUNPATH pads the build tree's with separators
# to make room, and the loader reads each empty element as the current folder: a
# library named like one of ours in the folder a user runs from would be loaded. So
# the shipped targets are linked with a RUNPATH of the build folders given here, with
# no empty element, and the installed copies are rewritten in place with RPATH_SET.
set(vk_dist_core_libraries vk_support vk_platform_core vk_platform vk_demosystem vk_model)
set(vk_dist_extra_rpath "")
if(vk_asan_runtime_dir)
  # clang's shared sanitizer runtime is not on the loader's path.
  set(vk_dist_extra_rpath ":${vk_asan_runtime_dir}")
endif()

# Every core library's build folder: longer than any installed RUNPATH below, so the
# rewrite always fits.
set(vk_build_rpath "")
foreach(library ${vk_dist_core_libraries})
  get_target_property(folder ${library} BINARY_DIR)
  list(APPEND vk_build_rpath ${folder})
endforeach()
list(REMOVE_DUPLICATES vk_build_rpath)
string(REPLACE ";" ":" vk_build_rpath "${vk_build_rpath}")

# vk_dist_install(TARGET DESTINATION dest FILE name RPATH rpath)
function(vk_dist_install target)
  cmake_parse_arguments(D "" "DESTINATION;FILE;RPATH" "" ${ARGN})
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${vk_build_rpath}")
  install(TARGETS ${target} RUNTIME DESTINATION ${D_DESTINATION} LIBRARY DESTINATION ${D_DESTINATION})
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${D_DESTINATION}/${D_FILE}\"
                             NEW_RPATH \"${D_RPATH}${vk_dist_extra_rpath}\")")
endfunction()

# The folders are those of the install layout (InstallLayout.cmake); the folder layout
# is the one drawn above.
# The player: no RUNPATH at all, it loads no library of ours.
install(TARGETS halcyrne RUNTIME DESTINATION ${VK_INSTALL_PLAYER})
vk_dist_install(velkaram DESTINATION ${VK_INSTALL_TOOL} FILE velkaram RPATH "${VK_TOOL_RPATH}")
foreach(library ${vk_dist_core_libraries})
  vk_dist_install(${library} DESTINATION ${VK_INSTALL_LIB} FILE lib${library}.so RPATH "$ORIGIN")
endforeach()
foreach(plugin ${VK_SHIPPED_PLUGINS})
  if(TARGET ${plugin})
    install(TARGETS ${plugin} LIBRARY DESTINATION ${VK_INSTALL_PLUGINS})
  endif()
endforeach()
