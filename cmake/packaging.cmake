# Debian packages made by CPack (cpack -G DEB in the build folder), one per
# install component:
#   libqzutil1     Runtime: libqzutil.so.1 in the multiarch library folder
#   libqzutil-dev  Development: header, libqzutil.so, pkg-config file, CMake
#                  package, the HTML reference when Doxygen is there
#   qzutil         Command: the qzutil command and its manual page
# QZUTIL_PACKAGING=ON lays the install out for them; it needs
# -DCMAKE_INSTALL_PREFIX=/usr (so that the library lands in lib/<multiarch>).
option(QZUTIL_PACKAGING "Lay out the install for the Debian packages (needs CMAKE_INSTALL_PREFIX=/usr)" OFF)
if(NOT QZUTIL_PACKAGING OR WIN32)
  return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "QZUTIL_PACKAGING=ON needs -DCMAKE_INSTALL_PREFIX=/usr (it is ${CMAKE_INSTALL_PREFIX})")
endif()

set(QZ_DEB_RUNTIME libqzutil1)
set(QZ_DEB_DEVELOPMENT libqzutil-dev)
set(QZ_DEB_COMMAND qzutil)

# The command finds the library in the system's library folder: no rpath.
if(TARGET qzutil_cli)
  set_target_properties(qzutil_cli PROPERTIES INSTALL_RPATH "")
endif()

# Each package's documentation folder holds the copyright and the changelog
# (compressed without a time stamp, as Debian wants).
find_program(QZ_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${QZ_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(qz_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
foreach(component Runtime Development Command)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QZ_DEB_${upper}} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzutil)
set(CPACK_PACKAGE_VENDOR "The Qzutil authors")
set(CPACK_PACKAGE_CONTACT "The Qzutil authors <maintainers@qzutil.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Command)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Qzutil authors <maintainers@qzutil.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE qzutil)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command's dependency on the library is found in the library's package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../Runtime/usr/${CMAKE_INSTALL_LIBDIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QZ_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file and the loader-cache trigger for the library's package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# (CPack also writes postinst and postrm scripts that run ldconfig.)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Shift-JIS and UTF-16 text the Windows way - shared library
Qzutil is a C library for programs that handle Japanese text the way
Windows does: every text function comes as a Shift-JIS (code page 932)
and a UTF-16 variant. It covers strings and string lists, numbers and
money amounts as text, dates and times, Windows paths and command lines,
line-oriented text files, a journal and a status channel between
processes.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QZ_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${QZ_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Shift-JIS and UTF-16 text the Windows way - development files
Qzutil is a C library for programs that handle Japanese text the way
Windows does: every text function comes as a Shift-JIS (code page 932)
and a UTF-16 variant.
.
This package holds the header, the link to the library, the pkg-config
file, the CMake package and the HTML reference.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME ${QZ_DEB_COMMAND})
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COMMAND_PACKAGE_DEPENDS "${QZ_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_COMMAND_DESCRIPTION
  "Shift-JIS and UTF-16 text the Windows way - command-line tool
The qzutil command brings the Qzutil library to the shell: it converts
text between Shift-JIS (code page 932), UTF-8 and UTF-16 and checks it,
appends journal lines, passes values between processes through a status
channel, and splits Windows paths and command lines.")

include(CPack)
