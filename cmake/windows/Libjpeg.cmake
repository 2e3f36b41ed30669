# libjpeg for the Windows programs: Debian has no MinGW build of it, so libjpeg-turbo is
# cross-built, static, from Debian's own source package (the version and patches Debian ships)
# with the same toolchain as the programs. It is built once per build folder (ExternalProject
# keeps its stamps there) and only when a target links kerbolo_libjpeg.
include(ExternalProject)

set(KERBOLO_LIBJPEG_PREFIX ${PROJECT_BINARY_DIR}/libjpeg-turbo)
# The toolchain as a whole path: the library is configured in a folder of its own, where a path
# given relative to this build (make's -DCMAKE_TOOLCHAIN_FILE=cmake/...) leads nowhere.
set(KERBOLO_LIBJPEG_TOOLCHAIN ${CMAKE_TOOLCHAIN_FILE})
if(NOT IS_ABSOLUTE "${KERBOLO_LIBJPEG_TOOLCHAIN}")
    if(EXISTS "${CMAKE_BINARY_DIR}/${KERBOLO_LIBJPEG_TOOLCHAIN}")
        set(KERBOLO_LIBJPEG_TOOLCHAIN "${CMAKE_BINARY_DIR}/${KERBOLO_LIBJPEG_TOOLCHAIN}")
    else()
        set(KERBOLO_LIBJPEG_TOOLCHAIN "${CMAKE_SOURCE_DIR}/${KERBOLO_LIBJPEG_TOOLCHAIN}")
    endif()
endif()
set(KERBOLO_LIBJPEG_INSTALL ${KERBOLO_LIBJPEG_PREFIX}/install)
set(KERBOLO_LIBJPEG_LIBRARY ${KERBOLO_LIBJPEG_INSTALL}/lib/libjpeg.a)

ExternalProject_Add(libjpeg_turbo_build
    PREFIX ${KERBOLO_LIBJPEG_PREFIX}
    SOURCE_DIR ${KERBOLO_LIBJPEG_PREFIX}/source
    DOWNLOAD_COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch_debian_source.sh libjpeg-turbo
                     ${KERBOLO_LIBJPEG_PREFIX}/source
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${KERBOLO_LIBJPEG_TOOLCHAIN}
        # Built for size: with the two choices below, Kerbolo.exe stays under a megabyte.
        -DCMAKE_BUILD_TYPE=MinSizeRel
        -DCMAKE_INSTALL_PREFIX=${KERBOLO_LIBJPEG_INSTALL}
        -DCMAKE_INSTALL_LIBDIR=lib
        -DENABLE_SHARED=OFF
        -DENABLE_STATIC=ON
        -DWITH_TURBOJPEG=OFF
        # One small photograph decoded once needs no SIMD, whose dispatch links in the
        # compressor's assembly too (a fifth of the program); the decoded pixels are the same.
        -DWITH_SIMD=OFF
        -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
        -Wno-dev
    # Only the library and its headers: the command-line tools and documentation are not needed.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${KERBOLO_LIBJPEG_INSTALL}/lib
            COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${KERBOLO_LIBJPEG_INSTALL}/lib
            COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jmorecfg.h
                    <SOURCE_DIR>/jerror.h <BINARY_DIR>/jconfig.h ${KERBOLO_LIBJPEG_INSTALL}/include
    BUILD_BYPRODUCTS ${KERBOLO_LIBJPEG_LIBRARY}
    EXCLUDE_FROM_ALL ON
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON)

# The include folder must exist when a target naming it is generated.
file(MAKE_DIRECTORY ${KERBOLO_LIBJPEG_INSTALL}/include)
add_library(kerbolo_libjpeg STATIC IMPORTED GLOBAL)
set_target_properties(kerbolo_libjpeg PROPERTIES
    IMPORTED_LOCATION ${KERBOLO_LIBJPEG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${KERBOLO_LIBJPEG_INSTALL}/include)
add_dependencies(kerbolo_libjpeg libjpeg_turbo_build)
