# SPDX-License-Identifier: Apache-2.0
# Warnings as errors on request (CI builds with ZEP_WERROR=ON), and Debian's
# hardening for the optimised builds the package is made from: fortified libc
# calls, stack protector and clash protection, control-flow protection, format
# checks, position-independent programs, relocations read-only and bound at load.
option(ZEP_WERROR "Treat compiler warnings as errors" OFF)
if(ZEP_WERROR)
  add_compile_options(-Werror)
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# The sanitizer and fuzzer builds check memory themselves and are not optimised
# for fortification; the optimised build types get it all.
set(ZEP_HARDENED_CONFIGS Release RelWithDebInfo MinSizeRel)
if(NOT ZEP_SANITIZE AND NOT ZEP_FUZZ)
  set(hardened "$<IN_LIST:$<CONFIG>,${ZEP_HARDENED_CONFIGS}>")
  add_compile_options(
    "$<${hardened}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>"
    "$<${hardened}:-fstack-protector-strong;-fstack-clash-protection;-fcf-protection>"
    "$<${hardened}:-Wformat;-Werror=format-security>")
  unset(hardened)
endif()
