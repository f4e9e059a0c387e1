# 32-bit x86 Linux, built with Debian's cross compiler and run natively on the x86-64 host.
#
# CMAKE_SYSTEM_PROCESSOR must name 32-bit x86: CompileOptions.cmake keys the SSE2 double arithmetic
# on it, since the default x87 unit would round the report's values differently.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QBS_TARGET_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# The host has no i386 C library of its own; the cross sysroot's loader and libraries serve instead,
# so the programs run directly, with no emulator.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=/usr/${QBS_TARGET_TRIPLET}/lib/ld-linux.so.2 -Wl,-rpath,/usr/${QBS_TARGET_TRIPLET}/lib")
