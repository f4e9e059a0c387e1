# WebAssembly (wasm32) through Debian's emscripten, with the programs run under node.
#
# Emscripten's own platform file names the processor x86, which would give every compile the
# 32-bit x86 SSE flags of CompileOptions.cmake; the wasm32 virtual machine has IEEE doubles with
# no excess precision of its own, so it is named for what it is.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Under node the programs see the host's file system as it is (NODERAWFS), so the tests and the
# cross-check hand them the same paths as on every other target. One thread: the wasm build has no
# shared memory, and the command then makes its reports one after another.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1")
find_program(QBS_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QBS_NODE} CACHE FILEPATH "Runs the wasm32 programs" FORCE)

# An optimised link runs emscripten's JavaScript optimiser, which finds Debian's acorn only here.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# WebAssembly's 128-bit SIMD, which every engine the page and the npm package run on has (node 16.4,
# Chromium 91, Firefox 89, Safari 16.4): the compiler vectorises the decoder's per-pixel loops.
# Integer lanes only change how fast; doubles are not reordered (no fast-math), so the bytes are
# those of every other target.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128")

# Built with -O3, the color set's loop over a picture of few colors runs at half speed under V8
# (the page's 20 MB bitmap: 34 ms to inspect under node, against 17 with -O2): a Release build
# is -O2.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
