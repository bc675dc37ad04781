# A practice session ends after the period's length of play and repeats its
# restart: corners in mode 3, library free kicks in mode 11 (some of them
# laid off before the strike). The first such
# restart comes from open play, so three seeds are played and one of them
# must repeat it.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
foreach(mode 3 11)
  execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --count 3 --half-seconds 120 PRACTICE_MODE=${mode}
                  WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "practice mode ${mode}: matchrun failed (${rc}):\n${out}${err}")
  endif()
  if(mode EQUAL 3)
    set(repeated "corners [1-9][0-9]*, goal kicks")
  else()
    set(repeated "free kicks [1-9][0-9]*\\)")
  endif()
  if(NOT out MATCHES "${repeated}")
    message(FATAL_ERROR "practice mode ${mode} did not repeat its restart:\n${out}")
  endif()
  # The library's indirect free kicks that have a second ball player roll
  # the ball to the taker's point before he strikes it.
  if(mode EQUAL 11 AND NOT out MATCHES "balls laid off [1-9]")
    message(FATAL_ERROR "practice mode 11 laid no ball off:\n${out}")
  endif()
endforeach()
