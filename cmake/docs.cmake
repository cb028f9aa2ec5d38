# SPDX-License-Identifier: Apache-2.0
# The man page and the bash completion script, both written at build time
# from the subcommand table by a small generator linked with the extension.
file(GLOB ZEPCTL_DOCGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/docgen/*.cpp)
add_executable(zepctl_docgen ${ZEPCTL_DOCGEN_SOURCES})
target_link_libraries(zepctl_docgen PRIVATE zepctlxt_static)
zep_layer_headers(zepctl_docgen PRIVATE tools)

set(ZEPCTL_MAN_PAGE ${CMAKE_BINARY_DIR}/docs/zepctl.1)
set(ZEPCTL_COMPLETION ${CMAKE_BINARY_DIR}/share/bash-completion/completions/zepctl)
add_custom_command(
  OUTPUT ${ZEPCTL_MAN_PAGE} ${ZEPCTL_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
          ${CMAKE_BINARY_DIR}/share/bash-completion/completions
  COMMAND zepctl_docgen ${PROJECT_VERSION} ${ZEPCTL_MAN_PAGE} ${ZEPCTL_COMPLETION}
  DEPENDS zepctl_docgen
  COMMENT "Writing zepctl.1 and the bash completion from the subcommand table"
  VERBATIM)
add_custom_target(zepctl_docs ALL DEPENDS ${ZEPCTL_MAN_PAGE} ${ZEPCTL_COMPLETION})

# zepd's completion is kept by hand beside its commands (tests compare its
# option lists with `zepd COMMAND --help`); the build tree gets a copy next to
# zepctl's, so both can be sourced from there.
set(ZEPD_COMPLETION ${CMAKE_BINARY_DIR}/share/bash-completion/completions/zepd)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zepd.bash-completion ${ZEPD_COMPLETION} COPYONLY)

install(FILES ${ZEPCTL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZEPCTL_COMPLETION} ${ZEPD_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
