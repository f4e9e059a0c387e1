# qbs_discover_test_suites(TARGET [PROPERTIES NAME VALUE...]): one CTest test per GoogleTest suite
# of TARGET, named "SUITE.*" and running TARGET --gtest_filter=SUITE.* in the current binary folder,
# with the given test properties. A suite all of whose cases skip is a skipped test.
#
# For builds whose programs run under an emulator (qemu, wine, node). There a process takes a tenth
# to half a second of CPU to start, ten to a hundred times what most cases take, so one process per
# case, as gtest_discover_tests makes, spends most of the suite's time on starts. As in its PRE_TEST
# mode, the cases are listed when CTest starts, once for each new build of TARGET
# (GoogleTestSuitesAtCTest.cmake).
function(qbs_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  # Bracket arguments, so that every word reaches CTest as it is.
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(properties "")
  foreach(word IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(qbs_suites_program [==[$<TARGET_FILE:${target}>]==])
set(qbs_suites_emulator${emulator})
set(qbs_suites_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(qbs_suites_properties${properties})
set(qbs_suites_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GoogleTestSuitesAtCTest.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
