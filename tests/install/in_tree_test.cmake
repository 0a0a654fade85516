# The consumer project takes the library from the source tree, as an embedding project does:
# once through add_subdirectory and once through FetchContent, with modules of its own under
# the same generic names (Warnings.cmake, Sanitizers.cmake) first on CMAKE_MODULE_PATH.
#
# cmake -DSOURCE_DIR= -DCONFIG= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DCXX= -DCXX_FLAGS=
#       -P in_tree_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
fresh_work_dir()
foreach(route IN ITEMS subdirectory fetchcontent)
  consume_with_cmake(${route} -DCONSUMER_ROUTE=${route} "-DITEMSORT_SOURCE_DIR=${SOURCE_DIR}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
