# 64-bit ARM Linux, built with Debian's cross compiler and run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QBS_TARGET_TRIPLET aarch64-linux-gnu)
set(QBS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
