# The files Debian asks of every package, added to the .deb's staging tree by CPack before it
# packs it (CPACK_PRE_BUILD_SCRIPTS): the copyright file in Debian's machine-readable format,
# made from LICENSE; the changelog in Debian's format, made from CHANGELOG.md; and the man page
# and changelog compressed with `gzip -9n` (no name, no time stamp: reproducible). The tarball
# is left as `cmake --install` makes it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(staging "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${staging}/share/doc/${CPACK_PACKAGE_NAME}")
find_program(gzip gzip REQUIRED)

# The copyright file: the holder and the permission text of LICENSE, the text indented by one
# blank and its empty lines written " .", as the format has it.
function(write_copyright license out)
  file(READ "${license}" text)
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${license}: no line \"Copyright (c) ...\" before the license text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n" "\n " body " ${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n \n" "\n .\n" body "${body}")
  string(REGEX REPLACE "\n \n" "\n .\n" body "${body}")  # the second of two empty lines
  file(WRITE "${out}"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
    "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "Comment: Expat is Debian's name for this MIT License text, the file LICENSE.\n"
    "${body}\n")
endfunction()

# "Thu, 31 Dec 2026 00:00:00 +0000" for "2026-12-31" (the day of the week by Zeller's rule,
# January and February counted as months 13 and 14 of the year before).
function(debian_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: date \"${iso}\" is not YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(days Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} day_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${out} "${day_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# CHANGELOG.md's "## VERSION (YYYY-MM-DD)" headings and "- " bullets (continued on lines
# indented by two blanks) as Debian changelog entries, newest first as there.
function(write_changelog markdown out)
  file(STRINGS "${markdown}" lines)
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
      debian_date("${CMAKE_MATCH_2}" date)
      string(APPEND text "${trailer}${CPACK_PACKAGE_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
    elseif(trailer AND line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(trailer AND line MATCHES "^  (.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT trailer)
    message(FATAL_ERROR "${markdown}: no \"## VERSION (YYYY-MM-DD)\" heading")
  endif()
  if(NOT text MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "${markdown}: the newest entry is not ${CPACK_PACKAGE_VERSION}, "
                        "the project's version")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${out}" "${text}${trailer}")
endfunction()

function(compress file)
  execute_process(COMMAND "${gzip}" -9nf "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed (${rc})")
  endif()
endfunction()

file(MAKE_DIRECTORY "${doc_dir}")
write_copyright("${CPACK_ITEMSORT_SOURCE_DIR}/LICENSE" "${doc_dir}/copyright")
write_changelog("${CPACK_ITEMSORT_SOURCE_DIR}/CHANGELOG.md" "${doc_dir}/changelog")
compress("${doc_dir}/changelog")
compress("${staging}/${CPACK_ITEMSORT_MANDIR}/man1/itemsort.1")
