# One switch for the whole tree: ITEMSORT_SANITIZE="address;undefined".
if(ITEMSORT_SANITIZE)
  list(JOIN ITEMSORT_SANITIZE "," _itemsort_sanitizers)
  add_compile_options(-fsanitize=${_itemsort_sanitizers} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_itemsort_sanitizers})
endif()
