# Shared part of the Windows toolchains: Debian's mingw-w64 cross compilers for QBS_TARGET_TRIPLET,
# with libraries and packages looked up only in /usr/QBS_TARGET_TRIPLET, and the programs run
# under the wine loader QBS_WINE_LOADER.
set(CMAKE_SYSTEM_NAME Windows)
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

# Debian installs the loaders outside PATH, in /usr/lib/wine; a wine on PATH may be a wrapper that
# picks a loader of its own, so it is only the fallback.
find_program(QBS_WINE NAMES ${QBS_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CACHE)
if(NOT QBS_WINE)
  find_program(QBS_WINE NAMES ${QBS_WINE_LOADER} NO_CACHE)
endif()
if(QBS_WINE)
  # Every program of the build, test discovery included, runs in the build's own prefix with the
  # settings of scripts/lib/wine.sh, however CTest is started. The DLL overrides are spelt without
  # a ';', which would cut the list (no Mono or Gecko prompts, no desktop menu entries). Debian's
  # wine keeps the wine server's socket under TMPDIR, so a program started with a TMPDIR of its
  # own would start a second server for the same prefix: TMPDIR is the one of scripts/lib/wine.sh.
  # Without address randomization, as there (wine_norandom): a randomized heap can take the address
  # of the shared user data, and the program then exits with status 1 before it starts. Wine's
  # errors only, as there (wine_debug).
  set(CMAKE_CROSSCOMPILING_EMULATOR env TMPDIR=/tmp WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
      WINEARCH=${QBS_WINE_ARCH} WINEDEBUG=-all,err+all
      WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d setarch -R ${QBS_WINE})
endif()
