# The person at the pad takes his side's spot kicks in a shoot-out (a match
# joined at its shoot-out): each is a press of the penalty kick, so the
# action count shows them, and the line of how his side played tells them
# from the penalties given in play.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 31 --half-seconds 30 --pad INTERVENTION/INTERVENE_GAME=1
                        INTERVENTION/HALF=6
                WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "penalties 1, events")
  message(FATAL_ERROR "the match joined at its shoot-out was not decided by it (${rc}):\n${out}${err}")
endif()
if(NOT out MATCHES "\n  penalty +([1-9][0-9]*)[ \n]")
  message(FATAL_ERROR "the person's spot kicks were not counted as penalties:\n${out}")
endif()
set(taken ${CMAKE_MATCH_1})
if(NOT out MATCHES "penalties taken ${taken} \\(in play 0, in the shoot-out ${taken}\\)")
  message(FATAL_ERROR "the person's ${taken} spot kicks were not put down to the shoot-out:\n${out}")
endif()
