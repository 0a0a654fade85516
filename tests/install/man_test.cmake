# Renders the man page as `man -l` shows it at 80 columns, with groff's warnings on, and fails
# on any warning, a missing section, or a footer naming another version than the project's.
# cmake -DMAN= -DPAGE= -DVERSION= -P man_test.cmake
if(NOT MAN)
  message("SKIPPED: man not found (Debian: man-db, groff-base)")
  return()
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 LC_ALL=C MANPAGER=cat PAGER=cat
          "${MAN}" --warnings=w -l "${PAGE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE}: status ${rc}\n${warnings}")
endif()
foreach(section IN ITEMS NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES)
  if(NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "man page has no section ${section}:\n${text}")
  endif()
endforeach()
if(NOT text MATCHES "\nitemsort ${VERSION} ")
  message(FATAL_ERROR "the man page's footer does not say itemsort ${VERSION}:\n${text}")
endif()
