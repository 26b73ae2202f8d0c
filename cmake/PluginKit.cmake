# The plugin kit: what a plugin library written outside this tree builds with.
#
#   include/velkaram/{demosystem,model,platform}/*.h   the headers below
#   share/cmake/Velkaram/                              find_package(Velkaram CONFIG):
#                                                      Velkaram::plugin, velkaram_add_plugin(),
#                                                      velkaram_require_plugin_api()
#   share/pkgconfig/velkaram-plugin.pc                 the same for other build systems
#
# The headers are the include closure of our own plugins (plugins/example and
# plugins/picture): the object, parameter, chunk, device and entry-point interfaces and
# the small value types they take. They are installed from where they are, under their
# folder names, so that a plugin's includes ("demosystem/PluginEntry.h") read the same
# in this tree and outside it. The `plugin_kit` test builds a plugin against the
# installed kit alone and compiles every kit header by itself, so a kit header that
# comes to include a header outside this list fails there.
set(VK_KIT_HEADERS
  demosystem/Affine2C.h demosystem/BaseObjC.h demosystem/Box2C.h demosystem/ChunkLoop.h
  demosystem/ChunkReaderC.h demosystem/ChunkWriterC.h demosystem/ClassDescC.h demosystem/ClassIdentC.h
  demosystem/DemoInterfaceC.h demosystem/DeviceIfaceC.h demosystem/DeviceSetC.h demosystem/EditableObjC.h
  demosystem/FamilyIdentC.h demosystem/FileRefC.h demosystem/GraphicsGuiDrawC.h demosystem/GraphicsViewportC.h
  demosystem/ImageItemC.h demosystem/ImportedItemC.h demosystem/PluginEntry.h demosystem/PluginExport.h
  demosystem/RgbaC.h demosystem/StaticClassDescC.h demosystem/UndoLogC.h demosystem/Vec2C.h
  model/ColorParamC.h model/DemoEffectC.h model/FileParamC.h model/FloatParamC.h model/IntParamC.h
  model/ParamGroupBaseC.h model/ParamGroupC.h model/ParameterC.h model/Vector2ParamC.h
  platform/GLHeaders.h)
set(VK_KIT_HEADERS ${VK_KIT_HEADERS} CACHE INTERNAL "The plugin kit's headers, relative to src/")

foreach(header ${VK_KIT_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${VK_INSTALL_INCLUDE}/${folder} COMPONENT dev)
endforeach()

# The plugin API version is the factory's own (PluginEntry.h), read here so that the
# kit cannot say another.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/demosystem/PluginEntry.h vk_api_line
     REGEX "kPluginApiVersion = [0-9]+")
string(REGEX REPLACE ".*kPluginApiVersion = ([0-9]+).*" "\\1" VK_PLUGIN_API_VERSION "${vk_api_line}")
if(NOT VK_PLUGIN_API_VERSION MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read kPluginApiVersion from src/demosystem/PluginEntry.h")
endif()

include(CMakePackageConfigHelpers)
set(vk_kit_build ${CMAKE_BINARY_DIR}/kit)
set(VK_KIT_INCLUDE_DIR ${VK_INSTALL_INCLUDE})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kit/VelkaramConfig.cmake.in
  ${vk_kit_build}/VelkaramConfig.cmake
  INSTALL_DESTINATION ${VK_INSTALL_CMAKE}
  PATH_VARS VK_KIT_INCLUDE_DIR
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# 0.x: a new minor version may change the plugin interface.
write_basic_package_version_file(${vk_kit_build}/VelkaramConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${vk_kit_build}/VelkaramConfig.cmake ${vk_kit_build}/VelkaramConfigVersion.cmake
  DESTINATION ${VK_INSTALL_CMAKE} COMPONENT dev)

# pkg-config finds the file in share/pkgconfig; the prefix is taken from where the
# file lies, so the kit can be moved with its prefix. The kit is the same on every
# architecture (the -dev package is "all"), so neither file names an
# architecture's folder.
file(RELATIVE_PATH vk_pc_to_prefix /${VK_INSTALL_PKGCONFIG} /)
string(REGEX REPLACE "/$" "" vk_pc_to_prefix "${vk_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kit/velkaram-plugin.pc.in ${vk_kit_build}/velkaram-plugin.pc @ONLY)
install(FILES ${vk_kit_build}/velkaram-plugin.pc DESTINATION ${VK_INSTALL_PKGCONFIG} COMPONENT dev)
