# The Debian packages (`make deb`, a build with VELKARAM_INSTALL_LAYOUT=system and
# CMAKE_INSTALL_PREFIX=/usr), made by CPack from the install rules' two components:
#
#   velkaram      runtime: the player, the tool, the core libraries and our plugins,
#                 the sample demo, the documentation, the manual pages and the
#                 bash completion
#   velkaram-dev  dev: the plugin kit (PluginKit.cmake)
#
# Dependencies come from the libraries the binaries link (dpkg-shlibdeps); the core
# libraries are private to the package (/usr/lib/TRIPLET/velkaram), found through
# RUNPATH.
if(NOT VELKARAM_INSTALL_LAYOUT STREQUAL "system")
  return()
endif()

# The sample demo: its document, built here with the shipped plugins, its music, and
# a link to the installed plugins beside it, so that the player plays it from its
# folder (cd /usr/share/velkaram/demo && halcyrne) and a render finds its plugins.
set(vk_demo_build ${CMAKE_BINARY_DIR}/package/demo)
add_custom_command(OUTPUT ${vk_demo_build}/demo.dmo
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vk_demo_build}
  COMMAND ${VK_MAKE_SAMPLE_DOCUMENT} ${vk_demo_build}/demo.dmo ${VK_SAMPLE_PLUGINS} > /dev/null
  DEPENDS vk_sample_demo vk_sample_plugins ${PROJECT_SOURCE_DIR}/demo/halcyrne.json
  COMMENT "Building the sample demo's document for the package")
add_custom_target(vk_package_demo ALL DEPENDS ${vk_demo_build}/demo.dmo)
file(RELATIVE_PATH vk_demo_to_plugins /usr/share/velkaram/demo /usr/${VK_INSTALL_PLUGINS})
file(MAKE_DIRECTORY ${vk_demo_build})
file(CREATE_LINK ${vk_demo_to_plugins} ${vk_demo_build}/plugins SYMBOLIC)
install(FILES ${vk_demo_build}/demo.dmo ${PROJECT_SOURCE_DIR}/demo/music/halcyrne.ogg
        DESTINATION share/velkaram/demo)
install(FILES ${vk_demo_build}/plugins DESTINATION share/velkaram/demo)

# Documentation: the README and the pages of docs/ with their pictures, the
# copyright file and the changelog each package must carry.
set(vk_doc share/doc/velkaram)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${vk_doc})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${vk_doc}/docs)
set(vk_changelog ${CMAKE_BINARY_DIR}/package/changelog)
string(TIMESTAMP vk_now "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package velkaram velkaram-dev)
  file(MAKE_DIRECTORY ${vk_changelog}/${package})
  file(WRITE ${vk_changelog}/${package}/changelog
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Packaged from the source tree by CPack (make deb).\n\n"
    " -- Velkaram developers <packages@velkaram.invalid>  ${vk_now}\n")
  add_custom_command(OUTPUT ${vk_changelog}/${package}/changelog.gz
    COMMAND gzip -9nc ${vk_changelog}/${package}/changelog > ${vk_changelog}/${package}/changelog.gz
    DEPENDS ${vk_changelog}/${package}/changelog)
  list(APPEND vk_changelogs ${vk_changelog}/${package}/changelog.gz)
endforeach()
add_custom_target(vk_package_changelogs ALL DEPENDS ${vk_changelogs})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${vk_changelog}/velkaram/changelog.gz DESTINATION ${vk_doc})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${vk_changelog}/velkaram-dev/changelog.gz
        DESTINATION share/doc/velkaram-dev COMPONENT dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkaram)
set(CPACK_PACKAGE_VENDOR "Velkaram developers")
set(CPACK_PACKAGE_CONTACT "Velkaram developers <packages@velkaram.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velkaram.invalid/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps resolves the tool's core libraries in the package's private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/velkaram-${PROJECT_VERSION}-Linux/runtime/usr/${VK_INSTALL_LIB})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velkaram)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION video)
# Mesa's drivers draw where there is no GPU (llvmpipe); ffmpeg makes videos.
# glslang-tools checks "GLSL shader" items when a description is built.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libgl1-mesa-dri, glslang-tools")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "ffmpeg, xvfb")
# (CPack indents the lines after the first.)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "real-time demo player and demo system tools
The demo player halcyrne plays demos: documents of layers and effects on a
timeline, drawn with OpenGL in step with music. The tool velkaram builds demo
documents from JSON descriptions, inspects them, previews and renders them to
pictures or video. Includes the effect plugins the sample demo uses and the
sample demo itself.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME velkaram-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# The kit is the interface of exactly these programs.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "velkaram (= ${PROJECT_VERSION}), libgl-dev, libglu1-mesa-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "cmake, g++, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "plugin kit for the velkaram demo system
The headers, CMake package (find_package(Velkaram)) and pkg-config file
(velkaram-plugin) to build effect plugins for the velkaram demo player and
tools outside their source tree. 'velkaram new-plugin NAME' writes a project
to start from.")
include(CPack)
