# Installs the build tree into a fresh prefix, moves that prefix elsewhere (the package must
# not depend on where it was installed), then checks what a user gets: the file list, the
# tool, the version rule, and the library through find_package and through pkg-config.
#
# cmake -DBUILD_DIR= -DCONFIG= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DCXX= -DCXX_FLAGS=
#       -DPKG_CONFIG= -DPC_DIR= -DVERSION= -DEXPECTED_FILES= -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: install it (Debian: pkg-config)")
endif()

# Runs a command; stops the test with its output unless it exits 0. OUT receives stdout.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# A directory of its own per run, so that two runs in one build tree keep apart; it stays
# behind only when the test fails.
string(RANDOM LENGTH 8 run_id)
set(WORK_DIR "${WORK_DIR}/run-${run_id}")
set(staging "${WORK_DIR}/staging")
set(prefix "${WORK_DIR}/moved")
run(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${staging}")
file(RENAME "${staging}" "${prefix}")

# Exactly these files, none of the tests, internal libraries or the reference binary.
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(FILTER installed EXCLUDE REGEX "/itemsortTargets-[^/]*\\.cmake$")  # one per build type
list(SORT installed)
list(SORT EXPECTED_FILES)
if(NOT installed STREQUAL EXPECTED_FILES)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${EXPECTED_FILES}")
endif()

list(FILTER installed INCLUDE REGEX "/itemsort$")
file(WRITE "${WORK_DIR}/in.txt" "5 3 9\n9 3\n")
execute_process(COMMAND "${prefix}/${installed}" -c INPUT_FILE "${WORK_DIR}/in.txt"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "3 5 9 \n")
  message(FATAL_ERROR "installed itemsort -c printed [${out}], status ${rc}")
endif()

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

# find_package, with nothing but the moved prefix to find it in.
set(consumer "${WORK_DIR}/consumer")
run(ignored "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${consumer}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
file(STRINGS "${consumer}/CMakeCache.txt" found_dir REGEX "^itemsort_DIR:")
if(NOT found_dir MATCHES "=${prefix}/")
  message(FATAL_ERROR "find_package took another itemsort: ${found_dir}")
endif()
run(ignored "${CMAKE_COMMAND}" --build "${consumer}" --config "${CONFIG}")
run(out "${consumer}/consumer")
message(STATUS "find_package: ${out}")

# pkg-config, with only the moved prefix on its search path.
set(pc "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${prefix}/${PC_DIR}" "${PKG_CONFIG}")
run(pc_version ${pc} --modversion itemsort)
string(STRIP "${pc_version}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${pc_version}, the project is ${VERSION}")
endif()
run(cflags ${pc} --cflags itemsort)
run(libs ${pc} --libs itemsort)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
run(ignored "${CXX}" -std=c++20 ${extra} ${cflags} "${CONSUMER_DIR}/main.cpp"
    -o "${WORK_DIR}/consumer-pc" ${libs})
run(out "${WORK_DIR}/consumer-pc")
message(STATUS "pkg-config: ${out}")

file(REMOVE_RECURSE "${WORK_DIR}")
