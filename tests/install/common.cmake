# Helpers of the packaging tests (cmake -P scripts): running commands, a work directory per
# run, an install into a prefix that is then moved, the installed file list, and the user's
# consumer project built against a prefix through find_package or pkg-config. A test whose
# tool is missing prints a line starting "SKIPPED:", which CTest reports as a skip.
cmake_minimum_required(VERSION 3.25)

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
# behind only when the test fails (the script removes it last).
function(fresh_work_dir)
  string(RANDOM LENGTH 8 run_id)
  set(WORK_DIR "${WORK_DIR}/run-${run_id}" PARENT_SCOPE)
endfunction()

# Installs the build tree into a staging prefix and moves it to PREFIX: the package must not
# depend on where it was installed.
function(install_moved prefix)
  set(staging "${WORK_DIR}/staging")
  run(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix
      "${staging}")
  file(RENAME "${staging}" "${prefix}")
endfunction()

# Fails unless ROOT holds exactly EXPECTED_FILES (relative paths): none of the tests, internal
# libraries or the reference binary.
function(expect_files root)
  file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
  list(FILTER installed EXCLUDE REGEX "/itemsortTargets-[^/]*\\.cmake$")  # one per build type
  list(SORT installed)
  set(expected ${EXPECTED_FILES})
  list(SORT expected)
  if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "files under ${root}:\n  ${installed}\nexpected:\n  ${expected}")
  endif()
endfunction()

# Runs the installed tool under ROOT on a small input.
function(expect_tool_works root)
  file(WRITE "${WORK_DIR}/in.txt" "5 3 9\n9 3\n")
  execute_process(COMMAND "${root}/${BIN_DIR}/itemsort" -c
                  INPUT_FILE "${WORK_DIR}/in.txt" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "3 5 9 \n")
    message(FATAL_ERROR "installed itemsort -c printed [${out}], status ${rc}")
  endif()
endfunction()

# Imports the Python package installed under ROOT with the interpreter it was built for, and
# runs it once; nothing when the module is not built (PYTHON empty).
function(expect_python_works root)
  if(NOT PYTHON)
    return()
  endif()
  run(out "${CMAKE_COMMAND}" -E env "PYTHONPATH=${root}/${PY_DIR}" PYTHONDONTWRITEBYTECODE=1
      "${PYTHON}" -c "import itemsort, itemsort.dask\nprint(itemsort.maximal([[5, 3, 9], [9, 3]]), itemsort.__file__)")
  if(NOT out MATCHES "^\\[\\[3, 5, 9\\]\\] ${root}/${PY_DIR}/itemsort/__init__.py")
    message(FATAL_ERROR "the installed Python package under ${root} printed [${out}]")
  endif()
endfunction()

# Builds and runs the consumer project with ARGN as its extra configure arguments; with
# TARGETS the build is limited to the consumer's own programs.
function(consume_with_cmake name)
  set(consumer "${WORK_DIR}/${name}")
  run(ignored "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${consumer}" -G "${GENERATOR}"
      "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_BUILD_TYPE=${CONFIG}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF ${ARGN})
  run(ignored "${CMAKE_COMMAND}" --build "${consumer}" --config "${CONFIG}" --target consumer)
  run(out "${consumer}/consumer")
  message(STATUS "${name}: ${out}")
  set(consumer "${consumer}" PARENT_SCOPE)
endfunction()

# Builds the consumer with find_package, with nothing but PREFIX to find the package in.
function(consume_installed_with_cmake prefix)
  consume_with_cmake(find-package "-DCMAKE_PREFIX_PATH=${prefix}")
  file(STRINGS "${consumer}/CMakeCache.txt" found_dir REGEX "^itemsort_DIR:")
  if(NOT found_dir MATCHES "=${prefix}/")
    message(FATAL_ERROR "find_package took another itemsort: ${found_dir}")
  endif()
endfunction()

# Builds the consumer by hand with pkg-config's flags, only PREFIX on its search path.
function(consume_installed_with_pkg_config prefix)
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
      "${CONSUMER_DIR}/old_include.cpp" "${CONSUMER_DIR}/sets_use.cpp" -o "${WORK_DIR}/consumer-pc" ${libs})
  run(out "${WORK_DIR}/consumer-pc")
  message(STATUS "pkg-config: ${out}")
endfunction()
