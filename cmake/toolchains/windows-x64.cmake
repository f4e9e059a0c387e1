# 64-bit Windows, built with Debian's mingw-w64 cross compiler and run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QBS_TARGET_TRIPLET x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks.
set(CMAKE_C_COMPILER ${QBS_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QBS_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QBS_TARGET_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QBS_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC and threads runtimes go into each module, so that the programs need no mingw DLLs beside
# them, under wine or on a real Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package installs the loader outside PATH.
find_program(QBS_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CACHE)
if(QBS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QBS_WINE})
endif()
