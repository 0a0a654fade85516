# itemsort_warnings(<target>): the project's warning set, errors when ITEMSORT_WERROR is on.
function(itemsort_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion
    -Wsign-conversion -Wshadow $<$<BOOL:${ITEMSORT_WERROR}>:-Werror>)
endfunction()
