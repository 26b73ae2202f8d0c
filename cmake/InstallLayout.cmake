# Where `cmake --install` puts things. Two layouts:
#
#   folder (default): the relocatable folder of `make dist`, everything beside the
#     programs (Dist.cmake draws it);
#   system: a /usr-style tree for the Debian packages (`make deb`), the core libraries
#     and the plugins private to the package in its multiarch folder (TRIPLET, e.g.
#     x86_64-linux-gnu; none on a system without one):
#     bin/velkaram  games/halcyrne  lib/TRIPLET/velkaram/libvk_*.so
#     lib/TRIPLET/velkaram/plugins/*.so  share/velkaram/demo/  share/doc/velkaram/
#     share/man/  share/bash-completion/
#
# Both install the plugin kit (PluginKit.cmake): include/velkaram/,
# share/cmake/Velkaram/ and share/pkgconfig/velkaram-plugin.pc.
set(VELKARAM_INSTALL_LAYOUT "folder" CACHE STRING "folder (make dist) or system (/usr-style, the Debian packages)")
set_property(CACHE VELKARAM_INSTALL_LAYOUT PROPERTY STRINGS folder system)

# What is not the kit is the programs' package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME runtime)

if(VELKARAM_INSTALL_LAYOUT STREQUAL "system")
  set(VK_INSTALL_TOOL bin)
  set(VK_INSTALL_PLAYER games)
  set(vk_lib lib)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(vk_lib lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  set(VK_INSTALL_LIB ${vk_lib}/velkaram)
  set(VK_INSTALL_PLUGINS ${vk_lib}/velkaram/plugins)
  # RUNPATHs and the tool's plugin lookup, from the folder of the file that uses them.
  set(VK_TOOL_RPATH "$ORIGIN/../${vk_lib}/velkaram")
  set(VK_PLUGINS_FROM_TOOL "../${vk_lib}/velkaram/plugins")
elseif(VELKARAM_INSTALL_LAYOUT STREQUAL "folder")
  set(VK_INSTALL_TOOL .)
  set(VK_INSTALL_PLAYER .)
  set(VK_INSTALL_LIB lib)
  set(VK_INSTALL_PLUGINS plugins)
  # $ORIGIN/lib for this layout, $ORIGIN/../lib for a bin/ and lib/ one.
  set(VK_TOOL_RPATH "$ORIGIN/lib:$ORIGIN/../lib")
  set(VK_PLUGINS_FROM_TOOL "plugins")
else()
  message(FATAL_ERROR "VELKARAM_INSTALL_LAYOUT is folder or system, not \"${VELKARAM_INSTALL_LAYOUT}\"")
endif()
set(VK_INSTALL_INCLUDE include/velkaram)
set(VK_INSTALL_CMAKE share/cmake/Velkaram)
set(VK_INSTALL_PKGCONFIG share/pkgconfig)
