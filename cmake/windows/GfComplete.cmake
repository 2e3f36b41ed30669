# gf-complete for the Windows programs' recovery files: Debian has no MinGW build of it, so it is
# cross-built, static, from Debian's own source package with the same toolchain, as libjpeg is.
# It is built once per build folder (ExternalProject keeps its stamps there) and only when a
# target links kerbolo_gf_complete. Configured as Debian configures it: -O1 (Debian #1012935:
# every file gets the SIMD flags, and at -O2 the compiler vectorises plain code with them, which
# an older processor cannot run; the SIMD paths themselves are chosen at run time), and on 32-bit
# x86 without the SSE paths.
include(ExternalProject)

set(KERBOLO_GF_COMPLETE_PREFIX ${PROJECT_BINARY_DIR}/gf-complete)
set(KERBOLO_GF_COMPLETE_INSTALL ${KERBOLO_GF_COMPLETE_PREFIX}/install)
set(KERBOLO_GF_COMPLETE_LIBRARY ${KERBOLO_GF_COMPLETE_INSTALL}/lib/libgf_complete.a)
if(KERBOLO_MINGW_TRIPLET MATCHES "^x86_64")
    set(KERBOLO_GF_COMPLETE_SIMD)
else()
    set(KERBOLO_GF_COMPLETE_SIMD --disable-sse)
endif()

ExternalProject_Add(gf_complete_build
    PREFIX ${KERBOLO_GF_COMPLETE_PREFIX}
    SOURCE_DIR ${KERBOLO_GF_COMPLETE_PREFIX}/source
    DOWNLOAD_COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch_debian_source.sh gf-complete
                     ${KERBOLO_GF_COMPLETE_PREFIX}/source
    # The source package carries no configure script: Debian's build makes it (dh autoreconf).
    CONFIGURE_COMMAND autoreconf --force --install <SOURCE_DIR>
              COMMAND <SOURCE_DIR>/configure --host=${KERBOLO_MINGW_TRIPLET}
                      --prefix=${KERBOLO_GF_COMPLETE_INSTALL} --disable-shared --enable-static
                      --disable-neon ${KERBOLO_GF_COMPLETE_SIMD}
                      CC=${KERBOLO_MINGW_TRIPLET}-gcc-posix CFLAGS=-O1
    # Only the library: the tools, tests and examples are not needed.
    BUILD_COMMAND make -C src -j4
    INSTALL_COMMAND make -C src install-libLTLIBRARIES
            COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/include/gf_complete.h
                    ${KERBOLO_GF_COMPLETE_INSTALL}/include
    BUILD_BYPRODUCTS ${KERBOLO_GF_COMPLETE_LIBRARY}
    EXCLUDE_FROM_ALL ON
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON)

# The include folder must exist when a target naming it is generated.
file(MAKE_DIRECTORY ${KERBOLO_GF_COMPLETE_INSTALL}/include)
add_library(kerbolo_gf_complete STATIC IMPORTED GLOBAL)
set_target_properties(kerbolo_gf_complete PROPERTIES
    IMPORTED_LOCATION ${KERBOLO_GF_COMPLETE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${KERBOLO_GF_COMPLETE_INSTALL}/include)
add_dependencies(kerbolo_gf_complete gf_complete_build)
