# qbs_version_record(TARGET DESCRIPTION text INTERNAL_NAME text FILENAME text PRODUCT text): the
# version record of a Windows DLL, from cmake/VersionRecord.rc.in with the project's version.
# A version resource has four 16-bit parts, written "1,2,3,4" as numbers and "1, 2, 3, 4" as text.
function(qbs_version_record target)
  cmake_parse_arguments(PARSE_ARGV 1 QBS_RC "" "DESCRIPTION;INTERNAL_NAME;FILENAME;PRODUCT" "")
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
      ${PROJECT_VERSION_TWEAK} 0 0 0 0)
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "," QBS_RC_VERSION)
  list(JOIN parts ", " QBS_RC_VERSION_TEXT)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionRecord.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
