# Code, comments, tests and scripts speak for themselves: they never point
# into the design documents by the names those documents give their sections
# or themselves. Ordinary words ("part", "Partial", "Parity", "Part of ...")
# pass. Run by ctest:
#   cmake -DROOT=<source tree> -P reference_words.cmake
#
# The words are put together here from pieces, so that this file does not
# hold what it looks for.
set(S "P")
set(section "${S}art")
set(stem "pec")
string(TOUPPER "${section}" SECTION)

# The word in either case, letter by letter: CMake's regular expressions have
# no flag for it.
function(any_case out word)
  string(LENGTH "${word}" length)
  math(EXPR last "${length} - 1")
  set(result "")
  foreach(i RANGE ${last})
    string(SUBSTRING "${word}" ${i} 1 c)
    string(TOLOWER "${c}" lower)
    string(TOUPPER "${c}" upper)
    if(lower STREQUAL upper)
      string(APPEND result "${c}")
    else()
      string(APPEND result "[${upper}${lower}]")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
any_case(any_section "${section}")
any_case(any_doc "s${stem}")
any_case(any_ification "ification")
any_case(any_the "the")
any_case(any_this "this")
any_case(any_says "says")

# A lower-case "part" is an ordinary word; a section number right behind
# either word, in any case, is a reference.
set(doc "${any_doc}(${any_ification})?")
string(REPEAT "[^0-9]?" 20 gap)
set(patterns
    "[a-z] ${section}s?([^a-z]|$)"           # "the X", "those Xs", "the X's"
    "(^|[^A-Za-z])[Tt]he ${section}s?([^a-z]|$)"
    "(^|[^A-Za-z])(${any_section}|${doc})[Ss]?[ :#]+[0-9]"  # a numbered one
    "(^|[^A-Za-z])${section}[A-Z0-9_]"        # a name built on it
    "(^|[^A-Za-z])(${any_the}|${any_this}) ${doc}([^A-Za-z]|$)"
    "(^|[^A-Za-z])${doc} ${any_says}"
    # a section's number ("3.104") a few characters before or after either
    "(^|[^A-Za-z])(${any_section}|${doc})[Ss]?[^A-Za-z0-9]${gap}[0-9]\\.[0-9][0-9][0-9]"
    "[0-9]\\.[0-9][0-9][0-9][^0-9]${gap}(${any_section}|${doc})[Ss]?([^A-Za-z]|$)")

# One rule at a time: CMake's expressions allow only a few parentheses.
function(refers out line)
  set(${out} FALSE PARENT_SCOPE)
  foreach(pattern ${patterns})
    if(line MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The rule itself, on lines it must pass and lines it must catch.
foreach(line "a part of it" "Partial" "Parity" "partition" "Part of every build." "PPD parts"
        "struct time${S}ec 5" "in${S}ect 3 files" "part1" "s${stem}tral 3" "the ${S}ECtrum"
        "part of 12 bytes" "1.500 partitions" "s${stem}ial 1.250" "1.5 parts")
  refers(caught "${line}")
  if(caught)
    message(FATAL_ERROR "the rule catches an ordinary line: ${line}")
  endif()
endforeach()
foreach(line "the ${section} gives" "The ${section}'s example" "${section}s 2.111 and 4.104"
        "${section}Table," "as the s${stem}ification asks" "s${stem} says" "${section} 3 requires"
        "per s${stem} 3.104" "S${stem}: 3.104" "${SECTION} 3.104" "THE S${stem}" "This S${stem}ification"
        "S${stem}ification 4.102" "# s${stem}#3" "S${stem}, section 3.104" "(${section} 3.104)"
        "see 3.104 of the s${stem}" "as 4.102 in ${section}s")
  refers(caught "${line}")
  if(NOT caught)
    message(FATAL_ERROR "the rule misses: ${line}")
  endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false
     ${ROOT}/src/* ${ROOT}/tests/* ${ROOT}/scripts/*)
# Fuzz seeds, reproducers and fixtures are foreign input, not our words.
list(FILTER files EXCLUDE REGEX "/tests/fuzz/[^/]*_seeds/|/tests/fuzz/crashes/[^R]|/fixtures/")

set(found 0)
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  if(name MATCHES "([Ss]${stem}(ification)?|[Pp]arts?)([^a-z]|$)")
    message(SEND_ERROR "${file}: the file's name")
    math(EXPR found "${found} + 1")
  endif()
  set(hits "")
  foreach(pattern ${patterns})
    file(STRINGS ${file} lines REGEX "${pattern}")
    list(APPEND hits ${lines})
  endforeach()
  list(REMOVE_DUPLICATES hits)
  foreach(line ${hits})
    message(SEND_ERROR "${file}: ${line}")
    math(EXPR found "${found} + 1")
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} line(s) refer to the design documents instead of saying what they mean")
endif()
list(LENGTH files count)
message(STATUS "${count} files read, none refers to the design documents")
