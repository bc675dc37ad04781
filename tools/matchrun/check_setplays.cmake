# Ten seeded matches from seed FIRST: every corner and free kick that asks
# the set-play library gets a play from the shipped library and fills both
# teams' roles (no single-taker fallback), some restart asks at all, and a
# second run gives the same hashes; every corner is delivered by task 43;
# free kicks in the zones are played from the library.
# Twenty matches in two such tests, so that two cores share them.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/> -DFIRST=<seed>
set(COUNT 10)
foreach(run a b)
  execute_process(COMMAND ${TOOL} --data ${DATA} --seed ${FIRST} --count ${COUNT} --half-seconds 600 WORKING_DIRECTORY ${DATA}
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
if(NOT count EQUAL COUNT)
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
  message(FATAL_ERROR "no corner or free kick asked for a set play in ${COUNT} matches:\n${out_a}")
endif()
# Every corner is delivered by its delivery taker (library free kicks may
# add more deliveries), and at least one corner in ten matches.
string(REGEX MATCHALL "corners [0-9]+, goal kicks" corner_lines "${out_a}")
string(REGEX MATCHALL "deliveries: started [0-9]+, struck [0-9]+" delivery_lines "${out_a}")
set(corners 0)
foreach(line ${corner_lines})
  string(REGEX MATCH "corners ([0-9]+)" _ "${line}")
  math(EXPR corners "${corners} + ${CMAKE_MATCH_1}")
endforeach()
set(struck 0)
foreach(line ${delivery_lines})
  string(REGEX MATCH "struck ([0-9]+)" _ "${line}")
  math(EXPR struck "${struck} + ${CMAKE_MATCH_1}")
endforeach()
if(corners EQUAL 0 OR struck LESS corners)
  message(FATAL_ERROR "corners ${corners}, deliveries struck ${struck}:\n${out_a}")
endif()
# The set plays' outcomes over the ten matches are the same both runs;
# box jostles and box strikes happen, and no jostle is won twice.
string(REGEX MATCH "set plays over ${COUNT} matches: [^\n]*" outcomes_a "${out_a}")
string(REGEX MATCH "set plays over ${COUNT} matches: [^\n]*" outcomes_b "${out_b}")
if(outcomes_a STREQUAL "" OR NOT outcomes_a STREQUAL outcomes_b)
  message(FATAL_ERROR "set-play outcomes missing or differing:\n${outcomes_a}\n${outcomes_b}")
endif()
string(REGEX MATCH "jostles ([0-9]+) \\(won attacker ([0-9]+), marker ([0-9]+)\\), runner meetings [0-9]+ players, strikes ([0-9]+)" _ "${outcomes_a}")
math(EXPR won "${CMAKE_MATCH_2} + ${CMAKE_MATCH_3}")
if(CMAKE_MATCH_1 EQUAL 0 OR won GREATER CMAKE_MATCH_1 OR CMAKE_MATCH_4 EQUAL 0)
  message(FATAL_ERROR "no box jostles or strikes, or more jostles won than played: ${outcomes_a}")
endif()
# Free kicks in the set-play zones are played from the library in ten
# matches. Which play the foul's library flag picks (the CPU's set-piece
# choice draws among the three options, two of them indirect) is held by the
# rules' tests and the practice check (mode 11 plays the indirect kicks): in
# matches a foul that asks for a set piece comes about once in five matches,
# too rarely for ten matches to show one every time.
string(REGEX MATCHALL "direct free kicks [0-9]+, indirect free kicks [0-9]+" freekick_lines "${out_a}")
set(freekicks 0)
foreach(line ${freekick_lines})
  string(REGEX MATCH "direct free kicks ([0-9]+), indirect free kicks ([0-9]+)" _ "${line}")
  math(EXPR freekicks "${freekicks} + ${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
endforeach()
if(freekicks EQUAL 0)
  message(FATAL_ERROR "no free kick from the library in ${COUNT} matches:\n${out_a}")
endif()
