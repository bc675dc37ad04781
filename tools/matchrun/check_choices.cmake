# The CPU choice read-out: a line per match; no kind carried out more often
# than offered; passes to feet offered and carried out by both sides; passes
# into space and lob passes offered in the three matches and balls of either
# kind carried out (an into-space pass is carried out in about one match in
# four, so two matches cannot promise one of its own; one of either kind in
# about nine matches of ten, so two matches miss both about once in a
# hundred tries of the seeds, three about once in a thousand); and the
# counts start again with each match, so seed 2 played second in a run
# reads as seed 2 played alone.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
function(play seed count var)
  execute_process(COMMAND ${TOOL} --data ${DATA} --seed ${seed} --count ${count} --half-seconds 60
                  WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "matchrun failed (${rc}):\n${out}${err}")
  endif()
  string(REGEX MATCHALL "cpu options offered/carried:[^\n]*" lines "${out}")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

play(1 3 both)
play(2 1 alone)
list(LENGTH both count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "no choice line for every match: ${both}")
endif()
foreach(line ${both})
  string(REGEX MATCHALL "[0-9]+/[0-9]+" pairs "${line}")
  foreach(pair ${pairs})
    string(REGEX MATCH "([0-9]+)/([0-9]+)" _ "${pair}")
    if(CMAKE_MATCH_2 GREATER CMAKE_MATCH_1)
      message(FATAL_ERROR "a kind carried out more often than offered: ${line}")
    endif()
  endforeach()
  if(NOT line MATCHES "to feet [1-9][0-9]*/[1-9][0-9]* [1-9][0-9]*/[1-9][0-9]*,")
    message(FATAL_ERROR "a side without a pass to feet: ${line}")
  endif()
endforeach()
# The balls that send play toward the by-line and the touch lines.
set(carried 0)
foreach(kind "into space" "lob")
  set(offered 0)
  foreach(line ${both})
    string(REGEX MATCH "${kind} ([0-9]+)/([0-9]+) ([0-9]+)/([0-9]+)," _ "${line}")
    math(EXPR offered "${offered} + ${CMAKE_MATCH_1} + ${CMAKE_MATCH_3}")
    math(EXPR carried "${carried} + ${CMAKE_MATCH_2} + ${CMAKE_MATCH_4}")
  endforeach()
  if(offered EQUAL 0)
    message(FATAL_ERROR "no ${kind} pass offered in three matches: ${both}")
  endif()
endforeach()
if(carried EQUAL 0)
  message(FATAL_ERROR "no pass into space or lob carried out in three matches: ${both}")
endif()
list(GET both 1 second)
if(NOT second STREQUAL alone)
  message(FATAL_ERROR "the counts ran on from the previous match:\n${second}\n${alone}")
endif()
