# The two programs' application manifests, made from their templates in
# resources/ with the version that cmake/version.cmake read, into a folder
# that both resource scripts have on their include path.
set(TARNWELL_MANIFEST_DIR ${CMAKE_BINARY_DIR}/manifests)
foreach(name tarnwell tarnwell-cli)
  configure_file(${CMAKE_SOURCE_DIR}/resources/${name}.manifest.in ${TARNWELL_MANIFEST_DIR}/${name}.manifest @ONLY)
endforeach()

# What a resource script reads besides itself; windres reports no dependencies.
set(TARNWELL_RC_DEPENDS
  ${TARNWELL_VERSION_HEADER} ${CMAKE_SOURCE_DIR}/resources/version_info.rc
  ${TARNWELL_MANIFEST_DIR}/tarnwell.manifest ${TARNWELL_MANIFEST_DIR}/tarnwell-cli.manifest)
