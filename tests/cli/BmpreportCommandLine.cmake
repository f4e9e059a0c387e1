# Runs bmpreport through the cases of its two-path form, BITMAP REPORT, which behaves as one call of
# the library: usage errors, --help, --version, a full report and the failures, checking the exit
# status and both output streams of each. The other forms are tested by bmpreport_test.py.
#
#   cmake -DBMPREPORT=<command> -DSAMPLE=<bitmap> -DWORK_DIR=<dir> -DVERSION=<project version>
#         [-DEMULATOR=<runner>] -P ...
foreach(var BMPREPORT SAMPLE WORK_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures 0)

set(banner "\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n")
set(rule "================================================================================")

function(fail name what)
  message(SEND_ERROR "[${name}] ${what}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

# check_case(NAME EXIT n [STDOUT exact] [STDOUT_HAS text...] [STDERR_STARTS text]
#            [REPORT path REPORT_IS exact | REPORT_MISSING path] ARGS arg...)
# Standard error must be empty unless STDERR_STARTS is given.
function(check_case name)
  cmake_parse_arguments(PARSE_ARGV 1 c "" "EXIT;STDOUT;STDERR_STARTS;REPORT;REPORT_IS;REPORT_MISSING"
                        "STDOUT_HAS;ARGS")
  execute_process(COMMAND ${EMULATOR} "${BMPREPORT}" ${c_ARGS}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # Text mode on Windows writes CR LF.
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  if(NOT status STREQUAL c_EXIT)
    fail("${name}" "exit status ${status}, expected ${c_EXIT}")
  endif()
  if(DEFINED c_STDOUT AND NOT out STREQUAL c_STDOUT)
    fail("${name}" "standard output is\n${out}\nexpected\n${c_STDOUT}")
  endif()
  foreach(text IN LISTS c_STDOUT_HAS)
    string(FIND "${out}" "${text}" at)
    if(at LESS 0)
      fail("${name}" "standard output lacks '${text}':\n${out}")
    endif()
  endforeach()
  if(DEFINED c_STDERR_STARTS)
    string(FIND "${err}" "${c_STDERR_STARTS}" at)
    if(NOT at EQUAL 0)
      fail("${name}" "standard error does not start with '${c_STDERR_STARTS}':\n${err}")
    endif()
  elseif(NOT err STREQUAL "")
    fail("${name}" "unexpected standard error:\n${err}")
  endif()
  if(DEFINED c_REPORT)
    if(NOT EXISTS "${c_REPORT}")
      fail("${name}" "no report at ${c_REPORT}")
    else()
      file(READ "${c_REPORT}" report)
      string(REPLACE "\r" "" report "${report}")
      if(DEFINED c_REPORT_IS AND NOT report STREQUAL c_REPORT_IS)
        fail("${name}" "report is\n${report}\nexpected\n${c_REPORT_IS}")
      endif()
    endif()
  endif()
  if(DEFINED c_REPORT_MISSING AND EXISTS "${c_REPORT_MISSING}")
    fail("${name}" "a report was written at ${c_REPORT_MISSING}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(usage "Usage: bmpreport [OPTIONS] BITMAP...\n       bmpreport [--] BITMAP REPORT\n       bmpreport --help | --version\n")

check_case("no arguments" EXIT 2 STDOUT ""
  STDERR_STARTS "bmpreport: no bitmap given\n${usage}")
check_case("unknown option" EXIT 2 STDOUT ""
  STDERR_STARTS "bmpreport: unknown option '--bogus'\n${usage}"
  REPORT_MISSING "${WORK_DIR}/bogus.txt" ARGS --bogus "${SAMPLE}" "${WORK_DIR}/bogus.txt")

foreach(option --help -h)
  check_case("${option}" EXIT 0
    STDOUT_HAS "${usage}" "FILE HEADER INFORMATION" "INFO HEADER INFORMATION"
               "IMAGE CHARACTERISTICS" "COLOR DEPTH INFORMATION" "PALETTE INFORMATION"
               "PIXEL DATA ANALYSIS" "PIXEL COLOR STATISTICS" "FILE STRUCTURE SUMMARY"
               "--version" "Exit status:\n  0  " "\n  1  " "\n  2  "
    ARGS ${option})
endforeach()
foreach(option --version -V)
  check_case("${option}" EXIT 0 STDOUT "bmpreport (QuorlinBMPStats) ${VERSION}\n" ARGS ${option})
endforeach()

check_case("full report" EXIT 0 STDOUT "${banner}" REPORT "${WORK_DIR}/full.txt"
  ARGS "${SAMPLE}" "${WORK_DIR}/full.txt")
if(EXISTS "${WORK_DIR}/full.txt")
  file(READ "${WORK_DIR}/full.txt" report)
  string(REPLACE "\r" "" report "${report}")
  set(head "\n${rule}\n                    BMP BITMAP ANALYZER - DETAILED REPORT\n${rule}\nFile: ${SAMPLE}\n")
  string(FIND "${report}" "${head}" at)
  string(LENGTH "${report}" length)
  string(FIND "${report}" "\n${rule}\n\n" tail REVERSE)
  math(EXPR tail_end "${tail} + 83")
  if(NOT at EQUAL 0 OR NOT tail_end EQUAL length)
    fail("full report" "the report lacks the title block or the closing rule:\n${report}")
  endif()
endif()

# A bitmap whose name starts with a dash, given after "--".
file(COPY_FILE "${SAMPLE}" "${WORK_DIR}/-dash.bmp")
check_case("after --" EXIT 0 STDOUT "${banner}" REPORT "${WORK_DIR}/dash.txt"
  ARGS -- "${WORK_DIR}/-dash.bmp" "${WORK_DIR}/dash.txt")

set(missing "${WORK_DIR}/missing.bmp")
check_case("missing bitmap" EXIT 1 STDOUT "${banner}Error: Cannot open file '${missing}'\n"
  REPORT "${WORK_DIR}/missing.txt" REPORT_IS "Error: Cannot open file '${missing}'\n"
  ARGS "${missing}" "${WORK_DIR}/missing.txt")

file(WRITE "${WORK_DIR}/text.bmp" "XY: this text is no bitmap at all\n")
check_case("not a bitmap" EXIT 1
  STDOUT "${banner}Error: File is not a valid BMP file (magic number: 0x5958)\n"
  REPORT "${WORK_DIR}/text.txt"
  REPORT_IS "Error: File is not a valid BMP file (magic number: 0x5958)\n"
  ARGS "${WORK_DIR}/text.bmp" "${WORK_DIR}/text.txt")

set(unwritable "${WORK_DIR}/no-such-folder/report.txt")
check_case("report cannot be created" EXIT 1
  STDOUT "${banner}Error: Cannot create report file '${unwritable}'\n"
  REPORT_MISSING "${unwritable}" ARGS "${SAMPLE}" "${unwritable}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message(STATUS "all bmpreport command-line cases passed")
