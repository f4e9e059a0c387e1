# 32-bit Windows, built with Debian's mingw-w64 cross compiler and run under 32-bit wine (wine32).
#
# CMAKE_SYSTEM_PROCESSOR must name 32-bit x86 ("x86", as Windows calls it): CompileOptions.cmake
# keys the SSE2 double arithmetic on it, since mingw-w64's i686 compiler defaults to the x87 unit.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QBS_TARGET_TRIPLET i686-w64-mingw32)
# wine32's loader; wine64's cannot start a 32-bit program in a 32-bit prefix.
set(QBS_WINE_LOADER wine)
set(QBS_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)
