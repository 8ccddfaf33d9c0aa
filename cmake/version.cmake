# Reads the program's facts from resources/version.h, the one place they are
# written, into CMake variables:
#   TARNWELL_VERSION_TEXT     1.0.33b
#   TARNWELL_VERSION_DOTTED   1.0.33.2 (the four numbers, for manifests)
#   TARNWELL_PRODUCT_NAME, TARNWELL_PROGRAM_NAME, TARNWELL_COPYRIGHT, TARNWELL_HOME_PAGE
# Included by the project, it hands them to the build; run as a script
# (cmake -P cmake/version.cmake) it prints them as NAME=value lines for the
# shell scripts, which pass them on to the Python ones.
get_filename_component(TARNWELL_VERSION_HEADER ${CMAKE_CURRENT_LIST_DIR}/../resources/version.h ABSOLUTE)
file(STRINGS ${TARNWELL_VERSION_HEADER} tarnwell_defines REGEX "^#define TARNWELL_")
set(tarnwell_facts VERSION_TEXT PRODUCT_NAME PROGRAM_NAME COPYRIGHT HOME_PAGE)
foreach(fact ${tarnwell_facts})
  set(TARNWELL_${fact} "")
  foreach(line IN LISTS tarnwell_defines)
    if(line MATCHES "^#define TARNWELL_${fact} +\"([^\"]*)\"$")
      set(TARNWELL_${fact} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(TARNWELL_${fact} STREQUAL "")
    message(FATAL_ERROR "${TARNWELL_VERSION_HEADER} holds no TARNWELL_${fact} \"...\"")
  endif()
endforeach()
set(TARNWELL_VERSION_DOTTED "")
foreach(line IN LISTS tarnwell_defines)
  if(line MATCHES "^#define TARNWELL_VERSION_NUMBERS +([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)$")
    set(TARNWELL_VERSION_DOTTED "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
  endif()
endforeach()
if(TARNWELL_VERSION_DOTTED STREQUAL "")
  message(FATAL_ERROR "${TARNWELL_VERSION_HEADER} holds no TARNWELL_VERSION_NUMBERS a, b, c, d")
endif()
list(APPEND tarnwell_facts VERSION_DOTTED)

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(fact ${tarnwell_facts})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "TARNWELL_${fact}=${TARNWELL_${fact}}")
  endforeach()
else()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARNWELL_VERSION_HEADER})
endif()
