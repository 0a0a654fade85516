# Makes the Debian package and the tarball with CPack, unpacks the .deb into a fresh root
# (dpkg-deb -x) and checks what it holds: the files, the tool, the control fields, and the
# consumer project built against it through find_package and, when there, pkg-config. The
# tarball must hold the same files.
#
# cmake -DBUILD_DIR= -DCONFIG= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DCXX= -DCXX_FLAGS=
#       -DDPKG_DEB= -DPKG_CONFIG= -DPC_DIR= -DBIN_DIR= -DVERSION= -DEXPECTED_FILES=
#       -P package_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb not found (Debian: dpkg)")
  return()
endif()

fresh_work_dir()
set(packages "${WORK_DIR}/packages")
# The package configuration names both generators.
run(ignored "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -C "${CONFIG}"
    -B "${packages}")
file(GLOB deb "${packages}/*.deb")
file(GLOB tarball "${packages}/*.tar.gz")
list(LENGTH deb debs)
list(LENGTH tarball tarballs)
if(NOT debs EQUAL 1 OR NOT tarballs EQUAL 1)
  message(FATAL_ERROR "expected one .deb and one .tar.gz in ${packages}: ${deb} ${tarball}")
endif()

# The control fields a user and apt see.
foreach(field IN ITEMS Package Version Depends Description Maintainer Section)
  run(value "${DPKG_DEB}" --field "${deb}" ${field})
  string(STRIP "${value}" value)
  set(control_${field} "${value}")
endforeach()
if(NOT control_Package STREQUAL "itemsort" OR NOT control_Version STREQUAL VERSION
   OR NOT control_Depends MATCHES "libc6" OR NOT control_Depends MATCHES "libstdc\\+\\+6"
   OR NOT control_Description MATCHES "maximal sets" OR NOT control_Description MATCHES "Bitmap"
   OR control_Maintainer STREQUAL "" OR control_Section STREQUAL "")
  message(FATAL_ERROR "control fields: Package [${control_Package}] Version "
                      "[${control_Version}] Depends [${control_Depends}] Maintainer "
                      "[${control_Maintainer}] Section [${control_Section}]\n"
                      "Description [${control_Description}]")
endif()

set(root "${WORK_DIR}/root")
run(ignored "${DPKG_DEB}" -x "${deb}" "${root}")
expect_files("${root}/usr")
expect_tool_works("${root}/usr")
expect_python_works("${root}/usr")

set(unpacked "${WORK_DIR}/tarball")
file(MAKE_DIRECTORY "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${unpacked}")
file(GLOB top "${unpacked}/*")
expect_files("${top}")

consume_installed_with_cmake("${root}/usr")
if(PKG_CONFIG)
  consume_installed_with_pkg_config("${root}/usr")
else()
  message(STATUS "pkg-config not found: the package's .pc file is not tried")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
