# The version macros of include/qzutil.h are literals, so that a program can
# test them in the preprocessor; the configuration checks them against
# project(VERSION) so that the two cannot drift apart.

# Stops unless the version macros of `header` say `version`.
function(qz_check_header_version header version)
  file(STRINGS ${header} lines REGEX "^#define QZUTIL_VERSION")
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "#define QZUTIL_VERSION_${part} ([0-9]+)" found "${lines}")
    set(header_${part} "${CMAKE_MATCH_1}")
  endforeach()
  string(REGEX MATCH "#define QZUTIL_VERSION \"([^\"]*)\"" found "${lines}")
  set(header_text "${CMAKE_MATCH_1}")
  set(numbers "${header_MAJOR}.${header_MINOR}.${header_PATCH}")
  if(NOT numbers STREQUAL version OR NOT header_text STREQUAL version)
    message(FATAL_ERROR "qzutil.h says version ${numbers} (\"${header_text}\") but the project is "
      "${version}: update QZUTIL_VERSION_MAJOR/_MINOR/_PATCH and QZUTIL_VERSION together "
      "with project(VERSION) in CMakeLists.txt")
  endif()
endfunction()

