# Read by CTest as it starts, for qbs_discover_test_suites (GoogleTestSuites.cmake), with
# qbs_suites_program, _emulator, _directory, _properties and _file set: lists the program's cases
# when the program, the settings above (the file that includes this one) or this file are newer
# than the list, writes a test for each suite into qbs_suites_file, and adds them.
if(NOT EXISTS "${qbs_suites_program}")
  add_test(qbs_suites_NOT_BUILT qbs_suites_NOT_BUILT)
  return()
endif()

set(stale FALSE)
foreach(source "${qbs_suites_program}" "${CMAKE_PARENT_LIST_FILE}" "${CMAKE_CURRENT_LIST_FILE}")
  if("${source}" IS_NEWER_THAN "${qbs_suites_file}")
    set(stale TRUE)
  endif()
endforeach()
if(stale)
  execute_process(COMMAND ${qbs_suites_emulator} "${qbs_suites_program}" --gtest_list_tests
                  WORKING_DIRECTORY "${qbs_suites_directory}" TIMEOUT 120
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${qbs_suites_program} --gtest_list_tests: ${status}\n${listing}${errors}")
  endif()
  # The list is "SUITE." lines, each followed by its cases indented by two spaces (a case of a
  # parameterized suite followed by a comment); a Windows program ends its lines with CR LF.
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  if(NOT suites)
    message(FATAL_ERROR "${qbs_suites_program} --gtest_list_tests listed no suite:\n${listing}")
  endif()

  set(emulator "")
  foreach(word IN LISTS qbs_suites_emulator)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(properties "")
  foreach(word IN LISTS qbs_suites_properties)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(tests "")
  foreach(suite IN LISTS suites)
    # GoogleTest's last lines when each of the suite's cases skipped, and only then (a Windows
    # program's lines end with CR LF).
    set(cases "${cases_${suite}} tests")
    if(cases_${suite} EQUAL 1)
      set(cases "1 test")
    endif()
    string(APPEND tests
      "add_test([==[${suite}.*]==]${emulator} [==[${qbs_suites_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${qbs_suites_directory}]==]"
      " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.\r?\n\\[  SKIPPED \\] ${cases}, listed below]==]"
      "${properties})\n")
  endforeach()
  file(WRITE "${qbs_suites_file}" "${tests}")
endif()
include("${qbs_suites_file}")
