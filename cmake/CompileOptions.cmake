# Flags every target of the project is built with, through the interface target qbs_options.
#
# The report prints the last digits of double arithmetic, so no target may fuse a multiply and an
# add (GCC does by default on ARM64), use fast-math, or keep x87 excess precision.
add_library(qbs_options INTERFACE)

target_compile_options(qbs_options INTERFACE -ffp-contract=off)
target_compile_definitions(qbs_options INTERFACE _FILE_OFFSET_BITS=64)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  # 32-bit x86 defaults to the x87 unit, whose 80-bit registers round differently.
  target_compile_options(qbs_options INTERFACE -msse2 -mfpmath=sse)
endif()

if(WIN32)
  # C99 formatting from mingw-w64 instead of the system runtime's (%zu, rounding of ties).
  target_compile_definitions(qbs_options INTERFACE __USE_MINGW_ANSI_STDIO=1)
endif()

# qbs_library_code(TARGET): the library's own code, which goes into shared libraries and is called
# through their C interfaces: position-independent, its symbols hidden unless exported, and built
# without exceptions or RTTI. Nothing in it throws, and without exception tables nothing can unwind
# across the C boundary.
function(qbs_library_code target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()

# Warnings for the project's own code only, not for third-party sources. They are spelt for GCC and
# Clang, so other compilers, and the resource compiler on Windows, do without them.
add_library(qbs_warnings INTERFACE)
set(qbs_warning_flags
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wformat=2
  -Wcast-qual -Wundef)
target_compile_options(qbs_warnings INTERFACE
  "$<$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>:${qbs_warning_flags}>"
  "$<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>:${qbs_warning_flags}>")
