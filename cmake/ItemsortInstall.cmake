# Install rules: the tool and its man page, and the bit-set library and the item-set library
# as a CMake package (find_package(itemsort) gives itemsort::bitmap and itemsort::sets) and as
# a pkg-config module. The Python package's rules are in python/CMakeLists.txt.
include(CMakePackageConfigHelpers)

install(TARGETS itemsort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/itemsort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS itemsort_bitmap EXPORT itemsortTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The one public header as <itemsort/Bitmap.h>, and the forwarding <Bitmap.h> for older callers.
install(FILES ${PROJECT_SOURCE_DIR}/include/itemsort/Bitmap.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/itemsort)
install(FILES ${PROJECT_SOURCE_DIR}/include/itemsort/compat/Bitmap.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/itemsort/compat)
# The order and the filter of the tool on a caller's sets: <itemsort/sets.h>, libitemsort-sets.
install(TARGETS itemsort_sets EXPORT itemsortTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/itemsort/sets.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/itemsort)

set(_itemsort_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/itemsort)
install(EXPORT itemsortTargets NAMESPACE itemsort:: DESTINATION ${_itemsort_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/itemsortConfig.cmake.in
  ${PROJECT_BINARY_DIR}/itemsortConfig.cmake
  INSTALL_DESTINATION ${_itemsort_cmake_dir})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/itemsortConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/itemsortConfig.cmake
              ${PROJECT_BINARY_DIR}/itemsortConfigVersion.cmake
  DESTINATION ${_itemsort_cmake_dir})

# The .pc file finds its prefix from its own place, so `cmake --install --prefix` and a
# moved tree both work; absolute install dirs are written as they are.
set(_itemsort_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ITEMSORT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ITEMSORT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ITEMSORT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _itemsort_up /prefix/${_itemsort_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" _itemsort_up "${_itemsort_up}")
  set(ITEMSORT_PC_PREFIX "\${pcfiledir}/${_itemsort_up}")
  set(ITEMSORT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ITEMSORT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/itemsort.pc.in ${PROJECT_BINARY_DIR}/itemsort.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/itemsort.pc DESTINATION ${_itemsort_pc_dir})
