# The optional parts of the build. The library needs a C++ compiler and CMake
# only. QZUTIL_BUILD_TESTS and QZUTIL_BUILD_BENCH left empty build the tests
# and the benchmarks when this is the top-level project and their dependencies
# are found; set ON without a dependency, the configuration stops and names the
# Debian package to install.

# Resolves option `name` (ON, OFF or empty) to ON or OFF in the current scope.
# `found` tells whether the dependency is there; `need` names what is missing
# and the Debian package that brings it.
macro(qz_resolve_optional name found need)
  if("${${name}}" STREQUAL "")
    if(PROJECT_IS_TOP_LEVEL AND ${found})
      set(${name} ON)
    else()
      set(${name} OFF)
    endif()
    message(STATUS "${name} not set: ${${name}}")
  elseif(${name})
    if(NOT ${found})
      message(FATAL_ERROR "${name}=ON needs ${need}")
    endif()
    set(${name} ON)
  else()
    set(${name} OFF)
  endif()
endmacro()

set(QZUTIL_BUILD_TESTS "" CACHE STRING
  "Build the test suites: ON, OFF, or empty for on when top level and GoogleTest is found")
set(QZUTIL_BUILD_BENCH "" CACHE STRING
  "Build the benchmarks (native only): ON, OFF, or empty for on when top level and Google Benchmark and ICU are found")

if(CMAKE_CROSSCOMPILING)
  # The Windows tests build GoogleTest from its sources, a host folder (Debian's
  # package googletest puts them in /usr/src/googletest).
  find_path(QZ_GOOGLETEST_SOURCE_DIR NAMES googletest/src/gtest-all.cc HINTS /usr/src/googletest
    NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest's source tree, built for the cross-compiled tests")
  if(QZ_GOOGLETEST_SOURCE_DIR)
    set(qz_tests_found TRUE)
  else()
    set(qz_tests_found FALSE)
  endif()
  set(qz_tests_need "GoogleTest's sources (QZ_GOOGLETEST_SOURCE_DIR): install the Debian package googletest")
else()
  if(NOT "${QZUTIL_BUILD_TESTS}" STREQUAL "" AND NOT QZUTIL_BUILD_TESTS)
    set(qz_tests_found FALSE)
  else()
    find_package(GTest QUIET)
    set(qz_tests_found ${GTest_FOUND})
  endif()
  set(qz_tests_need "GoogleTest: install the Debian package libgtest-dev")
endif()
qz_resolve_optional(QZUTIL_BUILD_TESTS qz_tests_found "${qz_tests_need}")

set(qz_bench_found FALSE)
if(NOT CMAKE_CROSSCOMPILING AND NOT ("${QZUTIL_BUILD_BENCH}" STREQUAL "" AND NOT PROJECT_IS_TOP_LEVEL)
   AND ("${QZUTIL_BUILD_BENCH}" STREQUAL "" OR QZUTIL_BUILD_BENCH))
  find_package(benchmark QUIET)
  find_package(ICU QUIET COMPONENTS uc)
  if(benchmark_FOUND AND ICU_FOUND)
    set(qz_bench_found TRUE)
  endif()
endif()
if(CMAKE_CROSSCOMPILING)
  # The benchmarks are native only: an explicit ON is simply not used here.
  set(QZUTIL_BUILD_BENCH OFF)
else()
  qz_resolve_optional(QZUTIL_BUILD_BENCH qz_bench_found
    "Google Benchmark and ICU: install the Debian packages libbenchmark-dev and libicu-dev")
endif()
