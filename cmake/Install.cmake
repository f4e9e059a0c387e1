# Install rules: the shared library with its SONAME links, the public header, bmpreport and its
# manual page, the output formats' documentation and schema, a CMake package and a pkg-config file,
# all under the GNU directory layout; beside them the analysis library, shared and static, with its
# headers, its component of the CMake package (Analysis) and its own pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QBS_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/QuorlinBMPStats")

# Consumers of the installed package find the header here; inside the build tree the library
# already points at include/ of the source tree.
target_include_directories(QuorlinBMPStats INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(QuorlinBMPStats PROPERTIES EXPORT_NAME QuorlinBMPStats)

install(TARGETS QuorlinBMPStats EXPORT QuorlinBMPStatsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/QuorlinBMPStats.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(target QuorlinBMPStatsAnalysis QuorlinBMPStatsAnalysisStatic)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(QuorlinBMPStatsAnalysis PROPERTIES EXPORT_NAME Analysis)
set_target_properties(QuorlinBMPStatsAnalysisStatic PROPERTIES EXPORT_NAME AnalysisStatic)
install(TARGETS QuorlinBMPStatsAnalysis QuorlinBMPStatsAnalysisStatic
  EXPORT QuorlinBMPStatsAnalysisTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/QuorlinBMPStatsAnalysis.h
              ${PROJECT_SOURCE_DIR}/include/QuorlinBMPStatsAnalysis.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT QuorlinBMPStatsAnalysisTargets
  NAMESPACE QuorlinBMPStats::
  FILE QuorlinBMPStatsAnalysisTargets.cmake
  DESTINATION ${QBS_CMAKE_DIR})

if(TARGET bmpreport)
  # The command carries the library's core itself and needs no run path.
  install(TARGETS bmpreport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The page lists the anomaly codes from docs/formats.md and names the folder its documents are
  # installed in. That folder is known only when the page is installed (cmake --install --prefix,
  # or /usr for the Debian package), so the build keeps the page with the folder left open, and the
  # install fills it in; the build's own bmpreport.1 names the configured folder.
  set(qbs_manpage ${PROJECT_BINARY_DIR}/bmpreport.1)
  set(qbs_manpage_template ${PROJECT_BINARY_DIR}/bmpreport.1.install.in)
  include(${CMAKE_CURRENT_LIST_DIR}/AnomalyTable.cmake)
  qbs_anomaly_table_roff(${PROJECT_SOURCE_DIR}/docs/formats.md QBS_MAN_ANOMALIES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/formats.md)
  set(QBS_MAN_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
  configure_file(${PROJECT_SOURCE_DIR}/tools/bmpreport/bmpreport.1.in ${qbs_manpage} @ONLY)
  set(QBS_MAN_DOCDIR "@QBS_MAN_DOCDIR@")
  configure_file(${PROJECT_SOURCE_DIR}/tools/bmpreport/bmpreport.1.in ${qbs_manpage_template} @ONLY)
  # Debian wants manual pages compressed with gzip -9n (no name or time stamp, so the package
  # is reproducible); a system without gzip gets the plain page.
  find_program(QBS_GZIP gzip)
  install(CODE "
    set(QBS_MAN_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    if(NOT IS_ABSOLUTE \"\${QBS_MAN_DOCDIR}\")
      set(QBS_MAN_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/\${QBS_MAN_DOCDIR}\")
    endif()
    set(qbs_man_destination \"${CMAKE_INSTALL_MANDIR}/man1\")
    if(NOT IS_ABSOLUTE \"\${qbs_man_destination}\")
      set(qbs_man_destination \"\${CMAKE_INSTALL_PREFIX}/\${qbs_man_destination}\")
    endif()
    string(MD5 qbs_man_stage \"\${CMAKE_INSTALL_PREFIX}\")
    set(qbs_man_stage \"${PROJECT_BINARY_DIR}/man/\${qbs_man_stage}\")
    configure_file(\"${qbs_manpage_template}\" \"\${qbs_man_stage}/bmpreport.1\" @ONLY)
    set(qbs_man_page \"\${qbs_man_stage}/bmpreport.1\")
    if(NOT \"${QBS_GZIP}\" STREQUAL \"\" AND NOT \"${QBS_GZIP}\" MATCHES \"NOTFOUND\")
      execute_process(COMMAND \"${QBS_GZIP}\" -9nf \"\${qbs_man_page}\" RESULT_VARIABLE qbs_gzipped)
      if(NOT qbs_gzipped EQUAL 0)
        message(FATAL_ERROR \"gzip of the manual page failed\")
      endif()
      set(qbs_man_page \"\${qbs_man_page}.gz\")
    endif()
    file(INSTALL \"\${qbs_man_page}\" DESTINATION \"\${qbs_man_destination}\")
  ")
endif()

# What the manual page points to: the output formats with every anomaly code, and the JSON schema.
install(FILES ${PROJECT_SOURCE_DIR}/docs/formats.md ${PROJECT_SOURCE_DIR}/docs/bmpreport.schema.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT QuorlinBMPStatsTargets
  NAMESPACE QuorlinBMPStats::
  FILE QuorlinBMPStatsTargets.cmake
  DESTINATION ${QBS_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorlinBMPStatsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorlinBMPStatsConfig.cmake
  INSTALL_DESTINATION ${QBS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorlinBMPStatsConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuorlinBMPStatsConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorlinBMPStatsConfigVersion.cmake
  DESTINATION ${QBS_CMAKE_DIR})

# The pkg-config files (the module's and the analysis library's) are written at install time, so
# that their prefix is the one installed into (cmake --install --prefix, or /usr for the Debian
# package) rather than the configured one. Each prefix gets a staging folder of its own, so that
# installs into two prefixes may run at once.
install(CODE "
  set(QBS_PC_VERSION \"${PROJECT_VERSION}\")
  set(QBS_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(QBS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QBS_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(QBS_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(qbs_pc_destination \"\${QBS_PC_LIBDIR}/pkgconfig\")
  if(NOT IS_ABSOLUTE \"\${qbs_pc_destination}\")
    set(qbs_pc_destination \"\${CMAKE_INSTALL_PREFIX}/\${qbs_pc_destination}\")
  endif()
  foreach(dir QBS_PC_LIBDIR QBS_PC_INCLUDEDIR)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\\\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  string(MD5 qbs_pc_stage \"\${CMAKE_INSTALL_PREFIX}\")
  set(qbs_pc_stage \"${PROJECT_BINARY_DIR}/pkgconfig/\${qbs_pc_stage}\")
  foreach(qbs_pc quorlinbmpstats quorlinbmpstats-analysis)
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/\${qbs_pc}.pc.in\"
                   \"\${qbs_pc_stage}/\${qbs_pc}.pc\" @ONLY)
    file(INSTALL \"\${qbs_pc_stage}/\${qbs_pc}.pc\" DESTINATION \"\${qbs_pc_destination}\")
  endforeach()
")
