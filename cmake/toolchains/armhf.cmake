# 32-bit ARM Linux (hard-float), built with Debian's cross compiler and run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QBS_TARGET_TRIPLET arm-linux-gnueabihf)
set(QBS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
