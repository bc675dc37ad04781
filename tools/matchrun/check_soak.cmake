# Seeded whole matches of the soak: every one played to its end with the
# ball and the bodies in numbers and the ball above the ground, a line for
# each and the table of figures after them.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/> -DCOUNT=<matches> [-DLONG=1]
# A long run (LONG) plays KIVO_LONG_SEEDS matches instead when that is set
# to a positive number below COUNT.
set(shortened FALSE)
if(LONG AND DEFINED ENV{KIVO_LONG_SEEDS} AND "$ENV{KIVO_LONG_SEEDS}" MATCHES "^[1-9][0-9]*$"
   AND "$ENV{KIVO_LONG_SEEDS}" LESS COUNT)
  set(COUNT $ENV{KIVO_LONG_SEEDS})
  set(shortened TRUE)
endif()
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --soak ${COUNT} WORKING_DIRECTORY ${DATA}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# A run cut to a few seeds (the sanitizer build's) checks every tick as the
# full one does, but a behaviour missing from so few matches says nothing
# about the game: through passes come about once a match. Those breaches are
# left to the full count; any other breach fails the run as always.
set(unjudged 0)
if(shortened)
  string(REGEX MATCHALL "soak breach: no [^\n]* in ${COUNT} matches" missing "${out}")
  list(LENGTH missing unjudged)
endif()
string(REGEX MATCH "breaches ([0-9]+)" ignore "${out}")
set(breaches "${CMAKE_MATCH_1}")
if(NOT rc EQUAL 0 AND NOT (rc EQUAL 1 AND unjudged GREATER 0 AND breaches STREQUAL "${unjudged}"))
  message(FATAL_ERROR "the soak failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCHALL "soak seed [0-9]+:" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL COUNT OR NOT out MATCHES "soak: ${COUNT} matches" OR NOT breaches STREQUAL "${unjudged}")
  message(FATAL_ERROR "not ${COUNT} matches without a breach:\n${out}")
endif()
# Every throw-in of the run is booked to the touch that put the ball out, and
# every corner taken (a corner awarded as a period ends is never taken).
string(REGEX MATCH "totals: [^\n]*corners ([0-9]+)," totals "${out}")
set(corners ${CMAKE_MATCH_1})
string(REGEX MATCH "totals: [^\n]*throw-ins ([0-9]+)" totals "${out}")
set(throwins ${CMAKE_MATCH_1})
foreach(kind throw-ins corners)
  string(REGEX MATCH "out of play: ${kind} after:[^\n]*" line "${out}")
  string(REGEX REPLACE "\\([^)]*\\)" "" line "${line}")
  string(REGEX MATCHALL "[0-9]+" numbers "${line}")
  set(sum 0)
  foreach(n ${numbers})
    math(EXPR sum "${sum} + ${n}")
  endforeach()
  string(REPLACE "-" "" expected "${kind}")
  if(sum GREATER ${expected} OR (kind STREQUAL "throw-ins" AND NOT sum EQUAL ${expected}))
    message(FATAL_ERROR "${kind}: ${sum} booked to a last touch, ${${expected}} taken:\n${out}")
  endif()
endforeach()
# The table, for the log.
string(FIND "${out}" "soak: ${COUNT} matches" at)
string(SUBSTRING "${out}" ${at} -1 table)
message(STATUS "${table}")
