# Installs the build into a fresh prefix and uses it as a consumer would.
#
#   cmake -DMODE=cmake|pkg-config|subdirectory -DBUILD_DIR=... -DSOURCE_DIR=... -DVERSION=...
#         -DSOVERSION=... -DWORK_DIR=... -DCONFIG=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DLIBDIR=... -DINCLUDEDIR=... -DBINDIR=... -DMANDIR=... -DDOCDIR=... -P InstallAndConsume.cmake
#
# cmake:        find_package(QuorlinBMPStats CONFIG) in examples/c, examples/cpp and (the component
#               Analysis) examples/analysis
# pkg-config:   examples/c/main.c compiled with `pkg-config --cflags --libs quorlinbmpstats`, and
#               examples/analysis/main.c with quorlinbmpstats-analysis and libxxhash
# subdirectory: examples/cpp/main.cpp in a project that adds this source tree as a subdirectory
#
# A sanitized build passes its linker flags in LINK_FLAGS: an instrumented library loads only into
# a program that links the sanitizer runtime. The analysis example is held to the installed
# bmpreport over the sample and, when CORPUS_DIR holds it, every corpus file, by PYTHON.
foreach(var MODE BUILD_DIR SOURCE_DIR VERSION SOVERSION WORK_DIR CONFIG GENERATOR C_COMPILER CXX_COMPILER
            LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR PYTHON)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
set(sample "${SOURCE_DIR}/samples/gradient.bmp")
set(banner "\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n")
set(rule "================================================================================")
unset(ENV{DESTDIR})
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
endfunction()

# Runs a program that writes a report and checks its standard output and report against the
# installed bmpreport's report of the same bitmap.
function(check_report_program name program)
  string(MAKE_C_IDENTIFIER "${name}" file_name)
  set(report "${WORK_DIR}/${file_name}-report.txt")
  execute_process(COMMAND "${program}" "${sample}" "${report}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL banner OR NOT err STREQUAL "")
    message(FATAL_ERROR "${name}: exit ${status}, standard output\n${out}\nstandard error\n${err}")
  endif()
  file(READ "${report}" got)
  file(READ "${WORK_DIR}/reference-report.txt" expected)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${name}: the report differs from bmpreport's:\n${got}")
  endif()
  message(STATUS "${name}: report written as bmpreport writes it")
endfunction()

# Runs the analysis example over the bitmaps and holds it to the installed bmpreport.
function(check_analysis_program name program)
  set(bitmaps "${sample}")
  if(DEFINED CORPUS_DIR AND IS_DIRECTORY "${CORPUS_DIR}")
    file(GLOB_RECURSE corpus LIST_DIRECTORIES false "${CORPUS_DIR}/*")
    list(SORT corpus)
    list(APPEND bitmaps ${corpus})
  else()
    message(STATUS "${name}: no corpus at '${CORPUS_DIR}': the sample alone")
  endif()
  execute_process(COMMAND "${PYTHON}" "${SOURCE_DIR}/tests/install/check_analysis_example.py"
                          "${program}" "${prefix}/${BINDIR}/bmpreport" ${bitmaps}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}:\n${out}")
  endif()
  message(STATUS "${name}: ${out}")
endfunction()

if(MODE STREQUAL "pkg-config")
  find_program(PKG_CONFIG_EXECUTABLE NAMES pkg-config pkgconf)
  if(NOT PKG_CONFIG_EXECUTABLE)
    message(STATUS "pkg-config not found: skipping the pkg-config consumer test")
    return()
  endif()
endif()

if(MODE STREQUAL "subdirectory")
  file(WRITE "${WORK_DIR}/consumer/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.20)
project(QuorlinBMPStatsSubdirectoryConsumer LANGUAGES C CXX)
add_subdirectory(\"${SOURCE_DIR}\" quorlinbmpstats)
if(QBS_BUILD_TESTS OR QBS_BUILD_BENCH OR TARGET qbs_tests)
  message(FATAL_ERROR \"tests or benchmarks are on in a project that is not the top level\")
endif()
add_executable(bmpreport_cpp \"${SOURCE_DIR}/examples/cpp/main.cpp\")
target_link_libraries(bmpreport_cpp PRIVATE QuorlinBMPStats::QuorlinBMPStats)
")
  run("${CMAKE_COMMAND}" -S "${WORK_DIR}/consumer" -B "${WORK_DIR}/consumer-build"
      -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
      "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
  run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer-build" --config "${CONFIG}"
      --target bmpreport_cpp bmpreport -j 4)
  file(GLOB_RECURSE consumer "${WORK_DIR}/consumer-build/bmpreport_cpp"
                             "${WORK_DIR}/consumer-build/bmpreport_cpp.exe")
  file(GLOB_RECURSE reference "${WORK_DIR}/consumer-build/quorlinbmpstats/bmpreport"
                              "${WORK_DIR}/consumer-build/quorlinbmpstats/bmpreport.exe")
  run("${reference}" "${sample}" "${WORK_DIR}/reference-report.txt")
  check_report_program(subdirectory "${consumer}")
  return()
endif()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}")

# The layout: the libraries with their SONAME links, the headers, the command and its manual page,
# the CMake package and the pkg-config files.
set(lib "${prefix}/${LIBDIR}")
foreach(file "${lib}/libQuorlinBMPStats.so.${VERSION}" "${prefix}/${INCLUDEDIR}/QuorlinBMPStats.h"
             "${lib}/libQuorlinBMPStatsAnalysis.so.${VERSION}" "${lib}/libQuorlinBMPStatsAnalysis.a"
             "${prefix}/${INCLUDEDIR}/QuorlinBMPStatsAnalysis.h"
             "${prefix}/${INCLUDEDIR}/QuorlinBMPStatsAnalysis.hpp"
             "${lib}/cmake/QuorlinBMPStats/QuorlinBMPStatsAnalysisTargets.cmake"
             "${lib}/pkgconfig/quorlinbmpstats-analysis.pc"
             "${prefix}/${BINDIR}/bmpreport"
             "${lib}/cmake/QuorlinBMPStats/QuorlinBMPStatsConfig.cmake"
             "${lib}/cmake/QuorlinBMPStats/QuorlinBMPStatsConfigVersion.cmake"
             "${lib}/cmake/QuorlinBMPStats/QuorlinBMPStatsTargets.cmake"
             "${lib}/pkgconfig/quorlinbmpstats.pc")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The manual page names the documents' folder of the prefix it went into, not the configured one.
if(EXISTS "${prefix}/${MANDIR}/man1/bmpreport.1.gz")
  execute_process(COMMAND gzip -dc "${prefix}/${MANDIR}/man1/bmpreport.1.gz"
                  OUTPUT_VARIABLE manpage RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${prefix}/${MANDIR}/man1/bmpreport.1.gz")
  endif()
elseif(EXISTS "${prefix}/${MANDIR}/man1/bmpreport.1")
  file(READ "${prefix}/${MANDIR}/man1/bmpreport.1" manpage)
else()
  message(FATAL_ERROR "not installed: ${prefix}/${MANDIR}/man1/bmpreport.1")
endif()
string(FIND "${manpage}" "\n.IR ${prefix}/${DOCDIR} .\n" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the installed manual page does not name ${prefix}/${DOCDIR}")
endif()
foreach(link "libQuorlinBMPStats.so.${SOVERSION}=libQuorlinBMPStats.so.${VERSION}"
             "libQuorlinBMPStats.so=libQuorlinBMPStats.so.${SOVERSION}"
             "libQuorlinBMPStatsAnalysis.so.${SOVERSION}=libQuorlinBMPStatsAnalysis.so.${VERSION}"
             "libQuorlinBMPStatsAnalysis.so=libQuorlinBMPStatsAnalysis.so.${SOVERSION}")
  string(REPLACE "=" ";" link "${link}")
  list(GET link 0 name)
  list(GET link 1 target)
  if(NOT IS_SYMLINK "${lib}/${name}")
    message(FATAL_ERROR "${lib}/${name} is not a symbolic link")
  endif()
  file(READ_SYMLINK "${lib}/${name}" points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${lib}/${name} points to ${points_to}, expected ${target}")
  endif()
endforeach()
# Consumers link the shared library only: the internal static library and the build's flag
# targets stay out of the exported interface.
file(GLOB targets_files "${lib}/cmake/QuorlinBMPStats/QuorlinBMPStatsTargets*.cmake")
foreach(file IN LISTS targets_files)
  file(READ "${file}" text)
  if(text MATCHES "QuorlinBMPStatsCore|qbs_options|qbs_warnings")
    message(FATAL_ERROR "${file} names an internal target:\n${text}")
  endif()
endforeach()

run("${prefix}/${BINDIR}/bmpreport" "${sample}" "${WORK_DIR}/reference-report.txt")

if(MODE STREQUAL "cmake")
  foreach(example c cpp)
    set(build "${WORK_DIR}/${example}")
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/${example}" -B "${build}"
        -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
        "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
    file(STRINGS "${build}/CMakeCache.txt" found REGEX "^QuorlinBMPStats_DIR:")
    if(NOT found STREQUAL "QuorlinBMPStats_DIR:PATH=${lib}/cmake/QuorlinBMPStats")
      message(FATAL_ERROR "examples/${example} found another package: ${found}")
    endif()
    run("${CMAKE_COMMAND}" --build "${build}" --config "${CONFIG}")
    file(GLOB_RECURSE program "${build}/bmpreport_${example}" "${build}/bmpreport_${example}.exe")
    check_report_program("examples/${example}" "${program}")
  endforeach()
  # The analysis library through its component, the shared library and then the archive.
  foreach(library Analysis AnalysisStatic)
    set(build "${WORK_DIR}/analysis-${library}")
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/analysis" -B "${build}"
        -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
        "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" "-DQBS_ANALYSIS_LIBRARY=${library}")
    run("${CMAKE_COMMAND}" --build "${build}" --config "${CONFIG}")
    check_analysis_program("examples/analysis (${library})" "${build}/analysis_example")
  endforeach()
elseif(MODE STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} "${lib}/pkgconfig")
  foreach(query "version=--modversion" "flags=--cflags;--libs" "libdir=--variable=libdir")
    string(REGEX REPLACE "=.*" "" name "${query}")
    string(REGEX REPLACE "^[a-z]+=" "" query "${query}")
    execute_process(COMMAND "${PKG_CONFIG_EXECUTABLE}" ${query} quorlinbmpstats
                    RESULT_VARIABLE status OUTPUT_VARIABLE answer ERROR_VARIABLE err
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config ${query} quorlinbmpstats failed: ${err}")
    endif()
    set(pc_${name} "${answer}")
  endforeach()
  message(STATUS "pkg-config --cflags --libs quorlinbmpstats: ${pc_flags}")
  if(NOT pc_version STREQUAL "${VERSION}")
    message(FATAL_ERROR "pkg-config reports version ${pc_version}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${pc_flags} ${LINK_FLAGS}")
  set(program "${WORK_DIR}/bmpreport_c_pkgconfig")
  run("${C_COMPILER}" -std=c11 -o "${program}" "${SOURCE_DIR}/examples/c/main.c" ${flags}
      "-Wl,-rpath,${pc_libdir}")
  check_report_program(pkg-config "${program}")

  # The analysis example as the README builds it: only the installed header, flags and libraries
  # from pkg-config (with the system's libxxhash), found at run time through the run path.
  execute_process(COMMAND "${PKG_CONFIG_EXECUTABLE}" --cflags --libs quorlinbmpstats-analysis libxxhash
                  RESULT_VARIABLE status OUTPUT_VARIABLE analysis_flags ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config quorlinbmpstats-analysis libxxhash failed: ${err}")
  endif()
  if(NOT analysis_flags MATCHES "-lQuorlinBMPStatsAnalysis")
    message(FATAL_ERROR "pkg-config gives no analysis library: ${analysis_flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${analysis_flags} ${LINK_FLAGS}")
  set(program "${WORK_DIR}/analysis_example_pkgconfig")
  run("${C_COMPILER}" -std=c99 -pedantic-errors -Wall -Werror -o "${program}"
      "${SOURCE_DIR}/examples/analysis/main.c" ${flags} "-Wl,-rpath,${pc_libdir}")
  check_analysis_program("examples/analysis (pkg-config)" "${program}")

  # The programs docs/api.md shows, built as it says and run on the sample: the C one writes the
  # JSON line and the C++ one the check line and the picture's size, as bmpreport has them.
  execute_process(COMMAND "${PYTHON}" "${SOURCE_DIR}/tests/install/doc_examples.py"
                          "${SOURCE_DIR}/docs/api.md" "${WORK_DIR}/doc"
                  RESULT_VARIABLE status OUTPUT_VARIABLE examples ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "docs/api.md: ${err}")
  endif()
  string(REPLACE "\n" ";" examples "${examples}")
  execute_process(COMMAND "${prefix}/${BINDIR}/bmpreport" --format json "${sample}" OUTPUT_VARIABLE json)
  execute_process(COMMAND "${prefix}/${BINDIR}/bmpreport" --check "${sample}" OUTPUT_VARIABLE check)
  foreach(example IN LISTS examples)
    set(program "${WORK_DIR}/doc/${example}.program")
    if(example MATCHES "[.]c$")
      run("${C_COMPILER}" -std=c99 -pedantic-errors -Wall -Werror -o "${program}"
          "${WORK_DIR}/doc/${example}" ${flags} "-Wl,-rpath,${pc_libdir}")
      set(expected "${json}")
    else()
      run("${CXX_COMPILER}" -std=c++17 -Wall -Werror -o "${program}" "${WORK_DIR}/doc/${example}"
          ${flags} "-Wl,-rpath,${pc_libdir}")
      set(expected "${check}16 x 8 pixels\n")
    endif()
    execute_process(COMMAND "${program}" "${sample}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
      message(FATAL_ERROR "docs/api.md, ${example}: exit ${status}\n${out}${err}\nexpected\n${expected}")
    endif()
    message(STATUS "docs/api.md, ${example}: built and run as the document says")
  endforeach()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
