# SPDX-License-Identifier: Apache-2.0
# The Debian package: `cmake --build build --target package` writes
# build/zepctl_<version>-<release>_<arch>.deb with zepctl, zepd, both libraries
# under the multiarch library folder, the man pages, the bash completions, the
# README and guides in /usr/share/doc/zepctl and the zepd@.service unit. Included before the targets are made, so the library
# folder and the installed RUNPATH apply to every target.

# lib/x86_64-linux-gnu on Debian, whatever the install prefix, so the package
# (prefix /usr) and `cmake --install` put the libraries in the same place.
# GNUInstallDirs would pick plain "lib" for /usr/local (and a build folder made
# before this rule still has it cached); another folder given on the command
# line is kept.
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/<multiarch>)" FORCE)
endif()
include(GNUInstallDirs)

# Installed programs find the libraries one folder up and down the library
# folder; the libraries find each other beside themselves. The build tree has
# the same RUNPATH (no rewriting, so no padding): its programs in build/bin
# find build/lib through the second entry.
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  string(APPEND CMAKE_INSTALL_RPATH ":$ORIGIN/../lib")
endif()
function(zep_package_library_runpath)
  foreach(library zep zeptls zepxfer zepctlxt)
    if(TARGET ${library})
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zep_package_library_runpath)

# Relocations read-only and bound at load, as Debian's hardened builds are.
add_link_options("LINKER:-z,relro" "LINKER:-z,now")

set(ZEP_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# zepd's manual; zepctl's is generated (cmake/docs.cmake).
install(FILES ${CMAKE_SOURCE_DIR}/docs/zepd.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_SOURCE_DIR}/docs/zep_exporter.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README and the guides, laid out as in the source tree so that their
# links to each other hold: /usr/share/doc/zepctl/README.md and docs/*.md
# (with docs/json/ when there is one). The package adds the copyright and
# changelog (packaging/stage.cmake).
set(ZEP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
file(GLOB ZEP_GUIDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${ZEP_DOC_DIR})
install(FILES ${ZEP_GUIDES} DESTINATION ${ZEP_DOC_DIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/json DESTINATION ${ZEP_DOC_DIR}/docs OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zepctl)
set(CPACK_PACKAGE_VENDOR "zepctl maintainers")
set(CPACK_PACKAGE_CONTACT "zepctl maintainers <maintainers@zepctl.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration tool for ZEP remote access controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "zepctl reads and changes the configuration of ZEP remote access controllers,\n"
    "updates their firmware, reads and clears their logs, handles their SSL\n"
    "certificates and resets them, on the local card or on remote cards over TLS.\n"
    "\n"
    "The package also carries zepd, which creates emulated cards, rehearses their\n"
    "failures and serves them to remote zepctl, zep_exporter, which lets\n"
    "Prometheus probe cards, and the controller library\n"
    "libzep4 with the zepctl extension libzepctlxt4.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the ELF files (dpkg-shlibdeps); shlibs and the ldconfig
# trigger for the two libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${ZEP_PACKAGING_DIR}/postinst
    ${ZEP_PACKAGING_DIR}/prerm
    ${ZEP_PACKAGING_DIR}/postrm
    ${ZEP_PACKAGING_DIR}/conffiles
    ${ZEP_PACKAGING_DIR}/triggers)

# What only the package carries (the unit, /etc/default/zepd, the copyright
# and changelog, lintian's overrides) and the compressed manuals are laid
# into the staging tree after the install step: see packaging/stage.cmake.
set(CPACK_PRE_BUILD_SCRIPTS ${ZEP_PACKAGING_DIR}/stage.cmake)
set(CPACK_ZEP_PACKAGING_DIR ${ZEP_PACKAGING_DIR})

include(CPack)
