# A folder that runs from anywhere: `make dist` installs the player, the tool, the five
# shared core libraries and our plugins into dist/ as
#
#   dist/halcyrne  dist/velkaram  dist/lib/libvk_*.so  dist/plugins/example.so picture.so
#
# The build tree's binaries name the build folders in their RUNPATH; the installed
# ones name only places relative to themselves ($ORIGIN), so the folder can be copied
# or moved anywhere. A plugin names the core libraries by their sonames only: when the
# player loads it, the loader hands it the copies the player already has, so the
# process holds one of each (wherever the plugin was staged).
set(vk_dist_core_libraries vk_support vk_platform_core vk_platform vk_demosystem vk_model)
set(vk_dist_extra_rpath "")
if(vk_asan_runtime_dir)
  # clang's shared sanitizer runtime is not on the loader's path.
  set(vk_dist_extra_rpath ":${vk_asan_runtime_dir}")
endif()

foreach(program halcyrne velkaram)
  # $ORIGIN/lib for this layout, $ORIGIN/../lib for a bin/ and lib/ one.
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/lib:$ORIGIN/../lib${vk_dist_extra_rpath}")
  install(TARGETS ${program} RUNTIME DESTINATION .)
endforeach()
foreach(library ${vk_dist_core_libraries})
  set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN${vk_dist_extra_rpath}")
  install(TARGETS ${library} LIBRARY DESTINATION lib)
endforeach()
if(TARGET vk_plugin_example)
  set_target_properties(vk_plugin_example PROPERTIES INSTALL_RPATH "$ORIGIN/../lib${vk_dist_extra_rpath}")
  install(TARGETS vk_plugin_example LIBRARY DESTINATION plugins)
endif()
if(TARGET vk_plugin_picture)
  set_target_properties(vk_plugin_picture PROPERTIES INSTALL_RPATH "$ORIGIN/../lib${vk_dist_extra_rpath}")
  install(TARGETS vk_plugin_picture LIBRARY DESTINATION plugins)
endif()
