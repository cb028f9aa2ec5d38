# SPDX-License-Identifier: Apache-2.0
# Each layer's headers are seen only by the targets that may use them: a
# target names the folders it includes from, and gets an include root of its
# own for each (build/layers/<folder>/<folder> links to the source folder), so
# that "emulator/card.h" resolves only where the emulator is meant to be used.
# The public C headers in include/ are for everyone.
#   zep_layer_headers(<target> PUBLIC|PRIVATE|INTERFACE <folder>...)
# A folder may also be one file, as "config/object_tables.def".
function(zep_layer_headers target scope)
  foreach(path ${ARGN})
    string(MAKE_C_IDENTIFIER "${path}" name)
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    if(NOT EXISTS ${root}/${path})
      get_filename_component(parent ${root}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
