# Runs setupdump for teams 1 and 2 of the tests' fixture world with a statistics script
# and checks the dump, "gamestats.csv" and the changed statistics rows.
execute_process(COMMAND ${TOOL} --data ${DATA} --stats
                        "result=home;minutes=90;h9.goals=2;h9.shots=3;h9.ontarget=2;h0.yellow=1;a4.red=1;a7.injured=1"
                        1 2
                WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "setupdump failed (${rc}): ${err}\n${out}")
endif()
set(expected
    "capacity 41200"
    "derby 1, friendly 1"
    "TIEMODE 3, games per team 1, leg 1"
    "home team 1 "
    "captain slot 4"
    " 4C    1005 "
    " 11     1014   32  33 "
    "1001 morale 79->84 yellowcards 4->0 redcards 0->1 totalyellowcards 9->10 totalredcards 1->2"
    "1004 [^\n]*redcards 1->0"
    "1010 [^\n]*goals 9->11 manofmatch 0->1"
    "2005 [^\n]*redcards 0->1")
foreach(e ${expected})
  if(NOT out MATCHES "${e}")
    message(FATAL_ERROR "setupdump: \"${e}\" not found in:\n${out}")
  endif()
endforeach()
file(READ ${WORK}/gamestats.csv stats)
if(NOT stats MATCHES "Game Stats\n\nHalf Length,360\nGame Time,720")
  message(FATAL_ERROR "gamestats.csv:\n${stats}")
endif()
if(NOT stats MATCHES "\n[^,\n]+,1010,90,3,2,2,[^\n]*,true,false,true,[0-9]+\n")
  message(FATAL_ERROR "gamestats.csv: scorer's line missing:\n${stats}")
endif()
