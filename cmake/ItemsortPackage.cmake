# Packages of the install: `cpack -G DEB` makes a Debian package and `cpack -G TGZ` a tarball,
# each holding exactly what `cmake --install` installs.
set(CPACK_PACKAGE_NAME itemsort)
set(CPACK_PACKAGE_VENDOR "The itemsort authors")
# The project's address for packaging questions, on the code host's no-reply domain.
set(CPACK_PACKAGE_CONTACT "itemsort developers <itemsort@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "itemsort reads collections of item sets (market baskets, click streams,
mined frequent item sets), one set per line, sorts the items of every set,
orders the collection and prints it; with -c it keeps only the maximal sets.
The package also holds Bitmap, a fixed-length bit set with set algebra and
similarity measures, as a static C++ library (<itemsort/Bitmap.h>,
libitemsort-bitmap.a), and the order and maximal-set filter on item sets in
memory (<itemsort/sets.h>, libitemsort-sets.a), with a CMake package
(find_package(itemsort)) and a pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
# The .deb installs under /usr (CPack's default for it); the tarball holds the tree without a
# prefix, to unpack anywhere: the CMake package and the .pc file find the library relative to
# where they are.

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The binary without its symbol table, as Debian ships binaries (in the tarball too, which
# holds the same files).
set(CPACK_STRIP_FILES ON)
# The copyright file, the changelog and the compressed man page of a Debian package.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake)
set(CPACK_ITEMSORT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ITEMSORT_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The tool needs the C and C++ runtimes; a program built with the library needs a C++20
# compiler. dpkg-shlibdeps (Debian: dpkg-dev) gives exact versions when it is there.
find_program(ITEMSORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ITEMSORT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++ (>= 4:12) | clang (>= 1:14), cmake (>= 3.25), pkg-config")
# The Python package rides in the same .deb, in Debian's module directory; Python itself and
# numpy are recommended only, so that the tool installs without them.
if(TARGET itemsort_python)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
The Python package itemsort (sort, maximal, their index and flat-array forms, and
itemsort.dask.maximal for a dask bag) is in /usr/${ITEMSORT_PYTHON_INSTALL_DIR}, built for
Python ${ITEMSORT_PYTHON_VERSION}.")
  # The module is built for one Python's ABI.
  string(REGEX REPLACE "^[0-9]+\\.([0-9]+)$" "\\1" _itemsort_minor "${ITEMSORT_PYTHON_VERSION}")
  math(EXPR _itemsort_next "${_itemsort_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${ITEMSORT_PYTHON_VERSION}), python3 (<< 3.${_itemsort_next}), python3-numpy")
  string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", python3-dask, python3-distributed")
endif()
include(CPack)
