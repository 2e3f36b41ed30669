# Windows programs for 32-bit x86, built on Debian with MinGW-w64 (POSIX-threads compilers).
set(KERBOLO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
