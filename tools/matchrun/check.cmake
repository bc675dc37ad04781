# The same seed twice gives the same state hash; the match is played to a result, the
# data set's teams field eleven each with a goalkeeper (less those sent off),
# and the ticks allocate nothing.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
foreach(run a b)
  execute_process(COMMAND ${TOOL} --data ${DATA} --seed 7 --half-seconds 5 WORKING_DIRECTORY ${DATA}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "matchrun failed (${rc}):\n${out_${run}}${err}")
  endif()
endforeach()
string(REGEX MATCH "hash [0-9a-f]+" hash_a "${out_a}")
string(REGEX MATCH "hash [0-9a-f]+" hash_b "${out_b}")
if(hash_a STREQUAL "" OR NOT hash_a STREQUAL hash_b)
  message(FATAL_ERROR "hashes differ or missing:\n${out_a}\n${out_b}")
endif()
# The same events at the same ticks, and every stoppage back in play through
# the restart's event.
string(REGEX MATCH "stream hash [0-9a-f]+" events_a "${out_a}")
string(REGEX MATCH "stream hash [0-9a-f]+" events_b "${out_b}")
if(events_a STREQUAL "" OR NOT events_a STREQUAL events_b)
  message(FATAL_ERROR "event streams differ or missing:\n${out_a}\n${out_b}")
endif()
if(NOT out_a MATCHES "stalled 0")
  message(FATAL_ERROR "a stoppage never came back into play:\n${out_a}")
endif()
if(NOT out_a MATCHES "kick-offs [2-9]" OR NOT out_a MATCHES "published: (home win|away win|draw)")
  message(FATAL_ERROR "both halves not played to a result:\n${out_a}")
endif()
# The count is read at the final whistle: a player sent off has left his
# side's eleven by then.
string(REGEX MATCH "players ([0-9]+) ([0-9]+), goalkeepers 1 1" fielded "${out_a}")
set(home ${CMAKE_MATCH_1})
set(away ${CMAKE_MATCH_2})
string(REGEX MATCH "sent off ([0-9]+)" sent "${out_a}")
set(sent_off ${CMAKE_MATCH_1})
if(fielded STREQUAL "" OR sent STREQUAL "" OR home GREATER 11 OR away GREATER 11)
  message(FATAL_ERROR "the data set's teams did not fill eleven each with a goalkeeper:\n${out_a}")
endif()
math(EXPR missing "22 - ${home} - ${away}")
if(NOT missing EQUAL sent_off)
  message(FATAL_ERROR "the data set's teams did not fill eleven each with a goalkeeper:\n${out_a}")
endif()
if(NOT out_a MATCHES "allocations during the ticks: new 0, malloc 0, heaps 0")
  message(FATAL_ERROR "the ticks allocated:\n${out_a}")
endif()
# Longer matches are played on the stand-ins: the kick-offs and the passes
# launch the ball, both teams have it, and it goes out and comes back (in
# one of four matches: with the teams in their formations it seldom leaves).
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --count 4 --half-seconds 60 WORKING_DIRECTORY ${DATA}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "matchrun failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCH "possession % +([0-9]+) +([0-9]+)" possession "${out}")
if(possession STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "not both teams had the ball:\n${out}")
endif()
string(REGEX MATCH "pass attempts +([0-9]+) +([0-9]+)" passes "${out}")
if(passes STREQUAL "" OR (CMAKE_MATCH_1 EQUAL 0 AND CMAKE_MATCH_2 EQUAL 0))
  message(FATAL_ERROR "nobody kicked the ball:\n${out}")
endif()
if(NOT out MATCHES "restarts [1-9]")
  message(FATAL_ERROR "the ball never went out of play:\n${out}")
endif()
