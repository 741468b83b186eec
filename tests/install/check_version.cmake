# cmake -DHEADER=qzutil.h -DVERSION=x.y.z -P check_version.cmake
# Fails, as the configuration does, when the header's version macros differ from VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/version.cmake)
qz_check_header_version(${HEADER} ${VERSION})
