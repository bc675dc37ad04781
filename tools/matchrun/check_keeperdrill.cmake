# The goalkeeper drill: 300 seeded crosses, through balls and shots into the
# box of a live match. Every collection the keeper started whose kick was
# still the ball's at its contact tick takes the ball on that tick (the tool
# fails otherwise), collections and saves both happen, and the same seeds
# give the same figures and event stream again.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
foreach(run a b)
  execute_process(COMMAND ${TOOL} --data ${DATA} --keeper-drill 300 WORKING_DIRECTORY ${DATA}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the drill failed (${rc}):\n${out_${run}}${err}")
  endif()
endforeach()
if(NOT out_a MATCHES "300 attempts played of 300")
  message(FATAL_ERROR "not every attempt came into play:\n${out_a}")
endif()
string(REGEX MATCH "all: 300 attempts\n[^\n]*started ([0-9]+)[^\n]*\n[^\n]*taken at their tick ([0-9]+), missed ([0-9]+)"
       all "${out_a}")
if(all STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR NOT CMAKE_MATCH_3 EQUAL 0)
  message(FATAL_ERROR "no collection taken, or one missed:\n${out_a}")
endif()
string(REGEX MATCH "all: 300 attempts\n[^\n]*\n[^\n]*\n[^\n]*saves started ([0-9]+)" saves "${out_a}")
if(saves STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "no save started:\n${out_a}")
endif()
string(REGEX MATCH "stream hash [0-9a-f]+" stream "${out_a}")
if(stream STREQUAL "" OR NOT out_a STREQUAL out_b)
  message(FATAL_ERROR "the same seeds played differently:\n${out_a}\n${out_b}")
endif()
