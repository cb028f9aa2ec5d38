# SPDX-License-Identifier: Apache-2.0
# Run by CPack after the install step, on the staging tree of the package
# (CPACK_TEMPORARY_INSTALL_DIRECTORY, which holds usr/...): lays in what only
# the Debian package carries and compresses the manuals and the changelog as
# Debian's policy wants them.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(from "${CPACK_ZEP_PACKAGING_DIR}")
set(doc "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}")

function(stage source destination mode)
  get_filename_component(folder "${root}/${destination}" DIRECTORY)
  get_filename_component(name "${destination}" NAME)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${from}/${source}" "${folder}/${name}")
  file(CHMOD "${folder}/${name}" FILE_PERMISSIONS ${mode})
endfunction()

function(compress file)
  # -n: no name or time stamp in the header, so two builds give the same bytes.
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
stage("zepd@.service" "usr/lib/systemd/system/zepd@.service" "${readable}")
stage("zepd.default" "etc/default/zepd" "${readable}")
stage("zep_exporter.service" "usr/lib/systemd/system/zep_exporter.service" "${readable}")
stage("zep_exporter.yml" "etc/zep/zep_exporter.yml" "${readable}")
stage("copyright" "usr/share/doc/${CPACK_PACKAGE_NAME}/copyright" "${readable}")
stage("changelog" "usr/share/doc/${CPACK_PACKAGE_NAME}/changelog.Debian" "${readable}")
stage("lintian-overrides" "usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}" "${readable}")
compress("${doc}/changelog.Debian")

file(GLOB manuals "${root}/usr/share/man/man*/*.[0-9]")
foreach(manual ${manuals})
  compress("${manual}")
endforeach()
