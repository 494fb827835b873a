# The scripts refuse arguments they cannot use with a usage line, before they
# build or run anything. Run by ctest:
#   cmake -DROOT=<source tree> -P script_arguments.cmake
# A case is the script and its arguments, separated by "|".
set(cases
    "build"
    "build|-DCMAKE_BUILD_TYPE=Release"
    "bench-cups|many"
    "bench-cups|11|3|stray"
    "fuzz"
    "fuzz|nosuch"
    "fuzz|ppd|notanumber"
    "fuzz|ppd|0"
    "fuzz|ppd|60|four"
    "fuzz|ppd|60|4|stray")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" " " shown "${case}")
  string(REPLACE "|" ";" args "${case}")
  list(POP_FRONT args script)
  execute_process(COMMAND ${ROOT}/scripts/${script} ${args} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT status EQUAL 2 OR NOT err MATCHES "usage: scripts/${script} ")
    list(APPEND failures "scripts/${shown}: status ${status}, said: ${err}")
  endif()
endforeach()
execute_process(COMMAND ${ROOT}/scripts/fuzz --list RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "(^|\n)ppd +the PPD parser\n")
  list(APPEND failures "scripts/fuzz --list: status ${status}, said: ${out}")
endif()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "scripts that take arguments they cannot use:\n  ${text}")
endif()
