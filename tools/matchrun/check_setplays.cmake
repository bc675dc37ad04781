# Twenty seeded matches: every corner and free kick that asks the set-play
# library gets a play from the shipped library and fills both teams' roles
# (no single-taker fallback), some restart asks at all, and a second run
# gives the same hashes.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
foreach(run a b)
  execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --count 20 --half-seconds 600 WORKING_DIRECTORY ${DATA}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "matchrun failed (${rc}):\n${out_${run}}${err}")
  endif()
endforeach()
string(REGEX MATCHALL "hash [0-9a-f]+" hashes_a "${out_a}")
string(REGEX MATCHALL "hash [0-9a-f]+" hashes_b "${out_b}")
if(NOT hashes_a STREQUAL hashes_b)
  message(FATAL_ERROR "hashes differ:\n${hashes_a}\n${hashes_b}")
endif()
string(REGEX MATCHALL "set plays: asked [0-9]+, from the library [0-9]+, roles filled [0-9]+" lines "${out_a}")
list(LENGTH lines count)
if(NOT count EQUAL 20)
  message(FATAL_ERROR "no set-play line for every match:\n${out_a}")
endif()
set(total 0)
foreach(line ${lines})
  string(REGEX MATCH "asked ([0-9]+), from the library ([0-9]+), roles filled ([0-9]+)" _ "${line}")
  if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2 OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_3)
    message(FATAL_ERROR "a set piece without its library play or roles: ${line}\n${out_a}")
  endif()
  math(EXPR total "${total} + ${CMAKE_MATCH_1}")
endforeach()
if(total EQUAL 0)
  message(FATAL_ERROR "no corner or free kick asked for a set play in twenty matches:\n${out_a}")
endif()
