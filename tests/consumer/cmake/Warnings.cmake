# The consumer's own module, named like one of itemsort's, which itemsort must not include.
if(NOT PROJECT_NAME STREQUAL "itemsort_consumer")
  message(FATAL_ERROR "project ${PROJECT_NAME} included the consumer's ${CMAKE_CURRENT_LIST_FILE}")
endif()
function(consumer_warnings target)
  target_compile_options(${target} PRIVATE -Wall)
endfunction()
