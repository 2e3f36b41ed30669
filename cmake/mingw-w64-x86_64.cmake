# Windows programs for x86-64, built on Debian with MinGW-w64 (its POSIX-threads compilers, which
# std::thread needs). Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(KERBOLO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
