# Shared part of the Linux cross toolchains: Debian's cross compilers for QBS_TARGET_TRIPLET, with
# libraries and packages looked up only in the target's sysroot, /usr/QBS_TARGET_TRIPLET.
set(CMAKE_C_COMPILER ${QBS_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QBS_TARGET_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QBS_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED QBS_QEMU)
  # -L points qemu at the sysroot for the target's dynamic loader and C library.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QBS_QEMU} -L /usr/${QBS_TARGET_TRIPLET})
endif()
