# Runs setupdump for two clubs of the shipped world with a statistics script
# and checks that the shipped tuning makes the set-up worth having: match
# ratings (the "Form" column) differ between players, the man of the match
# is the scorer rather than whoever stands in slot 0, and the write-back
# changes morale. The two clubs are the pairing a match without a team
# choice plays (matchrun, the game started straight into a match), so each
# squad holds an injured and a suspended player for the team sheets to
# leave out.
execute_process(COMMAND ${TOOL} --data ${DATA} --stats
                        "result=home;minutes=90;h9.goals=2;h9.shots=3;h9.ontarget=2;h3.tackleattempts=6;h3.tackles=4;h6.passattempts=40;h6.passes=35"
                        101 102
                WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "setupdump failed (${rc}): ${err}\n${out}")
endif()
string(REGEX MATCHALL "injured [1-9][0-9]*, suspended [1-9][0-9]*," absent "${out}")
list(LENGTH absent absentTeams)
if(NOT absentTeams EQUAL 2)
  message(FATAL_ERROR "both squads of the default pairing should hold injured and suspended players:\n${out}")
endif()
string(REGEX MATCH "\n   0 +([0-9]+) " slot0 "${out}")
set(slot0 ${CMAKE_MATCH_1})
string(REGEX MATCH "man of the match ([0-9]+)" mom "${out}")
set(mom ${CMAKE_MATCH_1})
if(NOT mom OR mom STREQUAL slot0)
  message(FATAL_ERROR "man of the match is slot 0's player ${slot0}:\n${out}")
endif()
if(NOT out MATCHES " morale [0-9]+->[0-9]+")
  message(FATAL_ERROR "the write-back changed no morale:\n${out}")
endif()
file(READ ${WORK}/gamestats.csv stats)
string(REGEX MATCHALL ",(true|false),(true|false),(true|false),[0-9]+\n" lines "${stats}")
set(levels)
foreach(line ${lines})
  string(REGEX MATCH "([0-9]+)\n$" level "${line}")
  list(APPEND levels ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES levels)
list(LENGTH levels distinct)
if(distinct LESS 3)
  message(FATAL_ERROR "match ratings hardly differ (${levels}):\n${stats}")
endif()
message(STATUS "man of the match ${mom} (slot 0: ${slot0}), rating levels ${levels}")
