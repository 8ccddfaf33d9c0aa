# The two programs' application manifests, made from their templates in
# resources/ with the version that resources/version.h holds, into a folder
# that both resource scripts have on their include path.
set(TARNWELL_VERSION_HEADER ${CMAKE_SOURCE_DIR}/resources/version.h)
file(STRINGS ${TARNWELL_VERSION_HEADER} version_line REGEX "^#define TARNWELL_VERSION_NUMBERS ")
if(NOT version_line MATCHES "TARNWELL_VERSION_NUMBERS +([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)")
  message(FATAL_ERROR "${TARNWELL_VERSION_HEADER} holds no TARNWELL_VERSION_NUMBERS a, b, c, d")
endif()
set(TARNWELL_VERSION_DOTTED "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARNWELL_VERSION_HEADER})

set(TARNWELL_MANIFEST_DIR ${CMAKE_BINARY_DIR}/manifests)
foreach(name tarnwell tarnwell-cli)
  configure_file(${CMAKE_SOURCE_DIR}/resources/${name}.manifest.in ${TARNWELL_MANIFEST_DIR}/${name}.manifest @ONLY)
endforeach()

# What a resource script reads besides itself; windres reports no dependencies.
set(TARNWELL_RC_DEPENDS
  ${TARNWELL_VERSION_HEADER} ${CMAKE_SOURCE_DIR}/resources/version_info.rc
  ${TARNWELL_MANIFEST_DIR}/tarnwell.manifest ${TARNWELL_MANIFEST_DIR}/tarnwell-cli.manifest)
