# The text side of the shader plugin (includes, uniforms, the prelude, mapping a
# compiler's lines back to the user's files), a library without OpenGL that the tool
# links too: `velkaram build` checks every shader with exactly the text the plugin
# compiles. Included from the top level, since the tool (also in the fuzz build,
# which has no plugins) needs it.
add_library(vk_shader_text STATIC ${CMAKE_CURRENT_LIST_DIR}/ShaderText.cpp)
set_target_properties(vk_shader_text PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vk_shader_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
