# The manual pages velkaram(1) and halcyrne(6) and the bash completion of velkaram,
# made at build time from the --help texts of the programs just built (tool_docs.py):
# a command added to the tool's table has its section and its completion with no
# further step, and no page says other than --help. The system layout installs them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VK_TOOL_DOCS ${CMAKE_BINARY_DIR}/tool-docs CACHE INTERNAL "Folder of the generated pages and completion")
add_custom_command(
  OUTPUT ${VK_TOOL_DOCS}/velkaram.1 ${VK_TOOL_DOCS}/halcyrne.6 ${VK_TOOL_DOCS}/velkaram.bash-completion
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy
    ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/tool_docs.py $<TARGET_FILE:velkaram> $<TARGET_FILE:halcyrne>
    ${PROJECT_VERSION} ${CMAKE_INSTALL_PREFIX}/${VK_INSTALL_PLUGINS} ${VK_TOOL_DOCS}
  DEPENDS velkaram halcyrne ${PROJECT_SOURCE_DIR}/cmake/tool_docs.py
  COMMENT "Writing the manual pages and the bash completion from the programs' --help")
add_custom_target(vk_tool_docs ALL DEPENDS ${VK_TOOL_DOCS}/velkaram.1)

if(VELKARAM_INSTALL_LAYOUT STREQUAL "system")
  # Debian's manual pages are compressed; -n keeps the name and date out, so the
  # package is the same from one build to the next.
  find_program(VK_GZIP gzip REQUIRED)
  foreach(page velkaram.1 halcyrne.6)
    add_custom_command(OUTPUT ${VK_TOOL_DOCS}/${page}.gz
      COMMAND ${VK_GZIP} -9nc ${VK_TOOL_DOCS}/${page} > ${VK_TOOL_DOCS}/${page}.gz
      DEPENDS ${VK_TOOL_DOCS}/${page})
    list(APPEND vk_pages ${VK_TOOL_DOCS}/${page}.gz)
  endforeach()
  add_custom_target(vk_tool_docs_gz ALL DEPENDS ${vk_pages})
  install(FILES ${VK_TOOL_DOCS}/velkaram.1.gz DESTINATION share/man/man1)
  install(FILES ${VK_TOOL_DOCS}/halcyrne.6.gz DESTINATION share/man/man6)
  install(FILES ${VK_TOOL_DOCS}/velkaram.bash-completion DESTINATION share/bash-completion/completions
          RENAME velkaram)
endif()
