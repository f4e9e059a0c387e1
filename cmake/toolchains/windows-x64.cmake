# 64-bit Windows, built with Debian's mingw-w64 cross compiler and run under wine64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QBS_TARGET_TRIPLET x86_64-w64-mingw32)
set(QBS_WINE_LOADER wine64 wine)
set(QBS_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)
