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
set(patterns
    "[a-z] ${section}s?([^a-z]|$)"           # "the X", "those Xs", "the X's"
    "(^|[^A-Za-z])[Tt]he ${section}s?([^a-z]|$)"
    "${section}s? [0-9]+\\.[0-9]"             # a numbered one
    "(^|[^A-Za-z])${section}[A-Z0-9_]"        # a name built on it
    "[Tt](he|his) s${stem}ification"
    "[Ss]${stem}(ification)? says"
    "[Tt]he s${stem}([^a-z]|$)")
string(JOIN "|" regex ${patterns})

# The rule itself, on lines it must pass and lines it must catch.
foreach(line "a part of it" "Partial" "Parity" "partition" "Part of every build." "PPD parts")
  if(line MATCHES "${regex}")
    message(FATAL_ERROR "the rule catches an ordinary line: ${line}")
  endif()
endforeach()
foreach(line "the ${section} gives" "The ${section}'s example" "${section}s 2.111 and 4.104"
        "${section}Table," "as the s${stem}ification asks" "s${stem} says")
  if(NOT line MATCHES "${regex}")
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
  file(STRINGS ${file} lines REGEX "${regex}")
  foreach(line ${lines})
    message(SEND_ERROR "${file}: ${line}")
    math(EXPR found "${found} + 1")
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} line(s) refer to the design documents instead of saying what they mean")
endif()
list(LENGTH files count)
message(STATUS "${count} files read, none refers to the design documents")
