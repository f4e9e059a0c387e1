# A Debian package of everything that cmake --install lays out: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quorlinbmpstats)
set(CPACK_PACKAGE_VENDOR "QuorlinBMPStats")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library and command that write text reports about BMP files")
set(CPACK_PACKAGE_CONTACT "QuorlinBMPStats maintainers <maintainers@quorlinbmpstats.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME quorlinbmpstats)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this text and indents it as Debian's control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"QuorlinBMPStats reads a Windows bitmap (BMP) file and writes a fixed-layout,
human-readable text report about it: its file and info headers with readable
glosses, its palette, color statistics of a sample of its pixels and a summary
of the file's structure.

This package holds the shared library libQuorlinBMPStats.so.1 with its C
header, CMake package and pkg-config file, the analysis library
libQuorlinBMPStatsAnalysis (shared and static) with its C and C++ headers,
CMake component and pkg-config file, the bmpreport command, and the Python
package quorlinbmpstats, with its Dask part, for the system's python3.")
# Registers the library with ldconfig on install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

# dpkg-shlibdeps (from dpkg-dev, with file) finds the exact runtime dependencies; without it the
# package names the C and C++ runtimes that the library and the command link.
find_program(QBS_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QBS_FILE file)
if(QBS_DPKG_SHLIBDEPS AND QBS_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
endif()

include(CPack)
