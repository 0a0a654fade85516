# Installs the build tree into a fresh prefix, moves that prefix elsewhere, and checks what a
# user gets there. ROUTE=find_package: the file list, the tool, the version rule and the
# library through find_package. ROUTE=pkg-config: the library through pkg-config.
#
# cmake -DROUTE= -DBUILD_DIR= -DCONFIG= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DCXX=
#       -DCXX_FLAGS= -DPKG_CONFIG= -DPC_DIR= -DBIN_DIR= -DVERSION= -DEXPECTED_FILES=
#       -P install_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(ROUTE STREQUAL "pkg-config" AND NOT PKG_CONFIG)
  message("SKIPPED: pkg-config not found (Debian: pkg-config)")
  return()
endif()

fresh_work_dir()
set(prefix "${WORK_DIR}/moved")
install_moved("${prefix}")

if(ROUTE STREQUAL "pkg-config")
  consume_installed_with_pkg_config("${prefix}")
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
endif()

expect_files("${prefix}")
expect_tool_works("${prefix}")
expect_python_works("${prefix}")

# The version rule find_package applies: the same major and minor version, neither an
# older nor a newer one (before 1.0 a minor release may change the interface).
file(GLOB version_file "${prefix}/*/cmake/itemsort/itemsortConfigVersion.cmake"
     "${prefix}/*/*/cmake/itemsort/itemsortConfigVersion.cmake")
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" ignored "${VERSION}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")
set(cases "${major}.${minor}:TRUE" "${VERSION}:TRUE" "${major}.${next_minor}:FALSE"
          "${next_major}.0:FALSE")
if(minor GREATER 0)
  math(EXPR previous_minor "${minor} - 1")
  list(APPEND cases "${major}.${previous_minor}:FALSE")
endif()
foreach(wanted_ok IN LISTS cases)
  string(REPLACE ":" ";" wanted_ok "${wanted_ok}")
  list(GET wanted_ok 0 PACKAGE_FIND_VERSION)
  list(GET wanted_ok 1 expected)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include("${version_file}")
  if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL "${expected}")
    message(FATAL_ERROR "version ${VERSION} asked for as ${PACKAGE_FIND_VERSION}: "
                        "compatible is [${PACKAGE_VERSION_COMPATIBLE}], expected ${expected}")
  endif()
endforeach()

consume_installed_with_cmake("${prefix}")
file(REMOVE_RECURSE "${WORK_DIR}")
