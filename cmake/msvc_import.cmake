# The import library for Visual Studio: Qzutil.lib in the MSVC format, made by
# llvm-dlltool from the same Qzutil.def that links the DLL, installed beside
# MinGW's libQzutil.dll.a together with that .def. QZUTIL_MSVC_IMPORT_LIBRARY
# left empty makes it when llvm-dlltool is found; ON without it stops.
if(NOT WIN32)
  return()
endif()
set(QZUTIL_MSVC_IMPORT_LIBRARY "" CACHE STRING
  "Make Qzutil.lib for Visual Studio: ON, OFF, or empty for on when llvm-dlltool is found")
find_program(QZ_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(QZ_LLVM_DLLTOOL)
  set(qz_dlltool_found TRUE)
else()
  set(qz_dlltool_found FALSE)
endif()
qz_resolve_optional(QZUTIL_MSVC_IMPORT_LIBRARY qz_dlltool_found "llvm-dlltool: install the Debian package llvm")
if(NOT QZUTIL_MSVC_IMPORT_LIBRARY)
  return()
endif()

set(QZ_MSVC_IMPORT ${PROJECT_BINARY_DIR}/lib/Qzutil.lib)
add_custom_command(OUTPUT ${QZ_MSVC_IMPORT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
  COMMAND ${QZ_LLVM_DLLTOOL} -m i386:x86-64 -D Qzutil.dll -d ${PROJECT_BINARY_DIR}/exports/Qzutil.def -l ${QZ_MSVC_IMPORT}
  DEPENDS ${PROJECT_BINARY_DIR}/exports/Qzutil.def
  COMMENT "Writing the Visual Studio import library Qzutil.lib" VERBATIM)
add_custom_target(qz_msvc_import ALL DEPENDS ${QZ_MSVC_IMPORT})
install(FILES ${QZ_MSVC_IMPORT} ${PROJECT_BINARY_DIR}/exports/Qzutil.def
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
