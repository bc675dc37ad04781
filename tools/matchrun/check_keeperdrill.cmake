# The goalkeeper drill: 600 seeded crosses, through balls and shots into the
# box of a live match. Every collection the keeper started whose kick was
# still the ball's at its contact tick takes the ball on that tick (the tool
# fails otherwise), collections and saves both happen, 15 to 45% of the shots
# on target go in, a keeper sent out kicks a loose ball clear outside his
# area, and the same seeds give the same figures and event stream again (two
# runs of the first 100).
# The share of goals is read over about 100 shots on target: over the 50 of
# 300 attempts two seed sets of one build lay 17 points apart (25% and 42%).
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
foreach(run a b c)
  set(count 100)
  if(run STREQUAL "a")
    set(count 600)
  endif()
  execute_process(COMMAND ${TOOL} --data ${DATA} --keeper-drill ${count} WORKING_DIRECTORY ${DATA}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the drill failed (${rc}):\n${out_${run}}${err}")
  endif()
endforeach()
if(NOT out_a MATCHES "600 attempts played of 600")
  message(FATAL_ERROR "not every attempt came into play:\n${out_a}")
endif()
string(REGEX MATCH "all: 600 attempts\n[^\n]*started ([0-9]+)[^\n]*\n[^\n]*taken at their tick ([0-9]+), missed ([0-9]+)"
       all "${out_a}")
if(all STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR NOT CMAKE_MATCH_3 EQUAL 0)
  message(FATAL_ERROR "no collection taken, or one missed:\n${out_a}")
endif()
string(REGEX MATCH "all: 600 attempts\n[^\n]*\n[^\n]*\n[^\n]*saves started ([0-9]+)" saves "${out_a}")
if(saves STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "no save started:\n${out_a}")
endif()
# Keepers are beaten by about a third of the shots on target in football:
# the drill's shots, from 5 to 24 m out, must let in 15 to 45% of those.
string(REGEX MATCH "all: 600 attempts\n[^\n]*\n[^\n]*\n[^\n]*\n[ ]*shots on target ([0-9]+), goals from them ([0-9]+)"
       shots "${out_a}")
if(shots STREQUAL "" OR CMAKE_MATCH_1 LESS 20)
  message(FATAL_ERROR "too few shots on target:\n${out_a}")
endif()
math(EXPR low "${CMAKE_MATCH_1} * 15")
math(EXPR high "${CMAKE_MATCH_1} * 45")
math(EXPR scored "${CMAKE_MATCH_2} * 100")
if(scored LESS low OR scored GREATER high)
  message(FATAL_ERROR "${CMAKE_MATCH_2} goals from ${CMAKE_MATCH_1} shots on target, not 15-45%:\n${out_a}")
endif()
# The sweeper balls: the keeper sent out by a person kicks a loose ball
# clear outside his area and the kick goes to a teammate.
string(REGEX MATCH "sweeper balls[^\n]*: 60 attempts; clearance kicks searched [0-9]+, started ([0-9]+), released ([0-9]+), to a teammate ([0-9]+)"
       sweep "${out_a}")
if(sweep STREQUAL "" OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
  message(FATAL_ERROR "no clearance kick of a keeper sent out, or none released to a teammate:\n${out_a}")
endif()
string(REGEX MATCH "stream hash [0-9a-f]+" stream "${out_a}")
if(stream STREQUAL "" OR NOT out_b MATCHES "stream hash [0-9a-f]+" OR NOT out_b STREQUAL out_c)
  message(FATAL_ERROR "the same seeds played differently:\n${out_b}\n${out_c}")
endif()
