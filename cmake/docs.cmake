# The documentation: the manual page of the qzutil command (installed with the
# command) and the HTML reference made by Doxygen from include/qzutil.h
# (`cmake --build <build> --target docs`, when doxygen is found).
include(GNUInstallDirs)

if(TARGET qzutil_cli AND NOT WIN32)
  set(QZ_MANPAGE ${PROJECT_SOURCE_DIR}/docs/qzutil.1)
  if(QZUTIL_PACKAGING)
    # Debian installs manual pages compressed, without a time stamp.
    find_program(QZ_GZIP gzip REQUIRED)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/docs/qzutil.1.gz
      COMMAND ${QZ_GZIP} -9nc ${QZ_MANPAGE} > ${PROJECT_BINARY_DIR}/docs/qzutil.1.gz
      DEPENDS ${QZ_MANPAGE} VERBATIM)
    add_custom_target(qz_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/docs/qzutil.1.gz)
    set(QZ_MANPAGE ${PROJECT_BINARY_DIR}/docs/qzutil.1.gz)
  endif()
  install(FILES ${QZ_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Command)
endif()

find_program(QZ_DOXYGEN doxygen)
set(QZ_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${QZ_DOCS_OUTPUT}/Doxyfile @ONLY)
if(QZ_DOXYGEN)
  # Packages carry the reference, so it is then part of the default build.
  if(QZUTIL_PACKAGING)
    set(qz_docs_all ALL)
  endif()
  add_custom_command(OUTPUT ${QZ_DOCS_OUTPUT}/html/index.html
    COMMAND ${QZ_DOXYGEN} ${QZ_DOCS_OUTPUT}/Doxyfile
    DEPENDS ${QZ_DOCS_OUTPUT}/Doxyfile ${PROJECT_SOURCE_DIR}/include/qzutil.h
    COMMENT "Writing the HTML reference to ${QZ_DOCS_OUTPUT}/html" VERBATIM)
  add_custom_target(docs ${qz_docs_all} DEPENDS ${QZ_DOCS_OUTPUT}/html/index.html)
  if(QZUTIL_PACKAGING)
    install(DIRECTORY ${QZ_DOCS_OUTPUT}/html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libqzutil-dev
      COMPONENT Development)
  endif()
else()
  add_custom_target(docs COMMAND ${CMAKE_COMMAND} -E echo "The reference needs doxygen: install the Debian package doxygen"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
