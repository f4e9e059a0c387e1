# QBS_BUILD_WEB: a native build also builds the inspector page, with emscripten, in a wasm32 build
# of its own below the build folder, and installs it into share/quorlinbmpstats/web. A wasm32
# build (the wasm32 preset) builds and installs the page itself, in web/.
option(QBS_BUILD_WEB "Build the inspector page with emscripten and install it" OFF)
if(NOT QBS_BUILD_WEB OR EMSCRIPTEN)
  return()
endif()

find_program(QBS_EMCC emcc)
if(NOT QBS_EMCC)
  message(FATAL_ERROR "QBS_BUILD_WEB needs emscripten's emcc: install Debian's emscripten")
endif()
include(ExternalProject)
include(GNUInstallDirs)
set(qbs_web_build ${PROJECT_BINARY_DIR}/web-wasm32)
ExternalProject_Add(qbs_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${qbs_web_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/wasm32.cmake
             -DCMAKE_BUILD_TYPE=Release -DQBS_BUILD_TESTS=OFF -DQBS_BUILD_TOOLS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${qbs_web_build} --target qbs_web
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
install(DIRECTORY ${qbs_web_build}/web/page/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorlinbmpstats/web)
