# Makes the Debian package and the tarball with CPack, unpacks the .deb into a fresh root
# (dpkg-deb -x) and checks what it holds: the files, the tool, the control fields, the
# copyright file, the compressed man page and changelog, and the consumer project built
# against it through find_package and, when there, pkg-config. The tarball must hold the
# files of `cmake --install`; the .deb holds them with the man page compressed, and the
# copyright file and changelog beside.
#
# cmake -DBUILD_DIR= -DCONFIG= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DCXX= -DCXX_FLAGS=
#       -DDPKG_DEB= -DPKG_CONFIG= -DPC_DIR= -DBIN_DIR= -DVERSION= -DEXPECTED_FILES=
#       -P package_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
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

# A file made by `gzip -9n`: no file name and no time stamp in its header (so the package
# builds reproducibly), the best compression, and TEXT once unpacked.
function(expect_gzip_n9 file text)
  file(READ "${file}" header HEX LIMIT 10)
  string(SUBSTRING "${header}" 6 2 flags)
  string(SUBSTRING "${header}" 8 8 mtime)
  string(SUBSTRING "${header}" 16 2 extra_flags)
  if(NOT header MATCHES "^1f8b08" OR NOT flags STREQUAL "00" OR NOT mtime STREQUAL "00000000"
     OR NOT extra_flags STREQUAL "02")
    message(FATAL_ERROR "${file} is not compressed as gzip -9n does: header ${header}")
  endif()
  run(unpacked "${GZIP}" -dc "${file}")
  if(NOT unpacked STREQUAL text)
    message(FATAL_ERROR "${file} unpacks to\n${unpacked}\nexpected\n${text}")
  endif()
endfunction()

# The copyright file in Debian's machine-readable format, holding LICENSE's holder and text.
function(expect_copyright file)
  file(READ "${file}" copyright)
  file(READ "${source_dir}/LICENSE" license)
  string(REGEX MATCH "Copyright \\(c\\) [^\n]+" holder_line "${license}")
  string(REPLACE "Copyright (c) " "Copyright: " holder_line "${holder_line}")
  string(REGEX MATCH "Permission is hereby granted.*[^\n]" permission "${license}")
  # The text as the format indents it: one blank before each line, " ." for an empty one.
  string(REPLACE "\n .\n" "\n\n" unindented "${copyright}")
  string(REPLACE "\n " "\n" unindented "${unindented}")
  string(FIND "${unindented}" "\n${permission}\n" at)
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     OR NOT copyright MATCHES "\nFiles: \\*\n" OR NOT copyright MATCHES "\nLicense: Expat\n"
     OR NOT copyright MATCHES "\n${holder_line}\n" OR at EQUAL -1)
    message(FATAL_ERROR "${file} is not LICENSE in Debian's copyright format:\n${copyright}")
  endif()
endfunction()

find_program(GZIP gzip REQUIRED)
set(root "${WORK_DIR}/root")
run(ignored "${DPKG_DEB}" -x "${deb}" "${root}")
set(tarball_files ${EXPECTED_FILES})
set(doc share/doc/itemsort)
list(TRANSFORM EXPECTED_FILES REPLACE "/man1/itemsort\\.1$" "/man1/itemsort.1.gz")
list(APPEND EXPECTED_FILES ${doc}/copyright ${doc}/changelog.gz)
expect_files("${root}/usr")
expect_tool_works("${root}/usr")
expect_copyright("${root}/usr/${doc}/copyright")
file(READ "${source_dir}/docs/itemsort.1" page)
set(man_page ${EXPECTED_FILES})
list(FILTER man_page INCLUDE REGEX "/man1/itemsort\\.1\\.gz$")
expect_gzip_n9("${root}/usr/${man_page}" "${page}")
run(changelog "${GZIP}" -dc "${root}/usr/${doc}/changelog.gz")
if(NOT changelog MATCHES "^itemsort \\(${VERSION}\\) unstable; urgency=medium\n\n  \\* ")
  message(FATAL_ERROR "the package's changelog does not open with version ${VERSION}:\n"
                      "${changelog}")
endif()
expect_gzip_n9("${root}/usr/${doc}/changelog.gz" "${changelog}")
expect_python_works("${root}/usr")

set(EXPECTED_FILES ${tarball_files})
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
